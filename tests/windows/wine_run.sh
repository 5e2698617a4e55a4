#!/bin/sh
# Runs a Windows program under Wine for the end-to-end cases. Wine takes its
# ANSI code page from the locale: the POSIX rows' UTF-8 locale becomes one
# whose code page is 65001, and the ASCII one becomes en_US (1252), which has
# no Hebrew either. The Wine prefix and WINEDEBUG come from the caller.
case "${LC_ALL:-}" in
  C.UTF-8 | C.utf8) LC_ALL=ka_GE.UTF-8 ;;
  C | POSIX) LC_ALL=en_US.UTF-8 ;;
esac
export LC_ALL
exec wine "$@"
