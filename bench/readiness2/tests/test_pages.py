"""The second corpus's text and pages: running prose only out of an Info manual, and a page made
again from its recipe is the same page."""

import numpy as np

import second_corpus
import typeset

INFO = """File: sed.info,  Node: Overview,  Next: Invoking sed,  Up: Top

1 Introduction
**************

'sed' is a stream editor.  A stream editor is used to perform basic text
transformations on an input stream (a file or input from a pipeline).

* Menu:

* Overview::                    Overview of the editor.

     sed -n 's/hello/world/p' input.txt > output.txt and more words here to pass

For a list of options see *note Invoking sed:: in the chapter about the command line
and its many options that you can give.

Unlike other editors, it doesn't stop at the end of a line; 'sed' reads every line of
its input in turn, and it is this ability which distinguishes it from other editors.
"""


def test_only_running_paragraphs_are_taken_and_quotes_of_names_dropped():
    paras = typeset.info_paragraphs(INFO)
    assert paras == [
        "sed is a stream editor. A stream editor is used to perform basic text "
        "transformations on an input stream (a file or input from a pipeline).",
        "Unlike other editors, it doesn't stop at the end of a line; sed reads every line of "
        "its input in turn, and it is this ability which distinguishes it from other editors.",
    ]


def test_a_recipe_makes_the_same_page_and_another_name_another():
    r = second_corpus.recipe("t-same", "combo3", 3, dpi=150)
    a, ta, ia = second_corpus.make_page(dict(r))
    b, tb, ib = second_corpus.make_page(dict(r))
    assert np.array_equal(a, b) and ta == tb and ia == ib
    assert len(ia["faults"]) == 3 and ia["words"] > 50
    c, tc, _ = second_corpus.make_page(second_corpus.recipe("t-other", "combo3", 3, dpi=150))
    assert tc[0] != ta[0]
