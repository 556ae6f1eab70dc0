#!/usr/bin/zsh -f
# Prints, one a line, the matches zsh's own completion offers for a command line typed up to the
# cursor, with FOLDER first in fpath (as ~/.zshrc puts an install's site-functions there):
#   zsh -f zsh_complete.zsh FOLDER 'velmora-ocr check --mode dark,'
# An interactive zsh runs in a pseudo-terminal; compadd is wrapped to print what it adds.
# Status 77 when zsh has no zpty module.
zmodload zsh/zpty 2>/dev/null || exit 77
folder=$1 line=$2
zpty shell zsh -f -i
zpty -w shell "PS1='<p>' fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
# Calls of compadd that only collect (-O, -A, -D) are passed on; the others print what they add.
zpty -w shell 'compadd () {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return; fi
  local -a hits
  builtin compadd -A hits "$@"
  local -A apre hpre
  zparseopts -E P:=apre p:=hpre
  local h; for h in $hits; do print -r -- "<m>$IPREFIX${apre[-P]}${hpre[-p]}$h</m>"; done
}; bindkey "^I" complete-word; print -r -- "<""ready>"'
zpty -r shell out '*<ready>*<p>*' || exit 1
zpty -w -n shell "$line"$'\t'
zpty -r shell out '*</m>*' || exit 1
# The rest of the matches, until the shell has been quiet for a moment.
local more
while sleep 0.2 && zpty -r -t shell more; do
  out+=$more
  while zpty -r -t shell more; do out+=$more; done
done
zpty -d shell
print -r -- $out | grep -ao '<m>[^<]*</m>' | sed 's/^<m>//; s/<\/m>$//' | sort -u
