"""The package's version: the library's, written by scripts/set-version.sh."""

__version__ = "0.3.0"
