"""What the two test runners (cli/run_cases.py, faults/run_faults.py) share:
how a missing prerequisite is told, and whether a locale is installed."""

import locale
import os


def missing_prerequisite(reason):
    """Reports a missing prerequisite (a tool, a locale, Linux); True when that fails the run.

    By hand it is a skip. Under CI=true it is a failure, since CTest counts a
    skipped test as no failure and the run would pass with the checks unrun.
    """
    if os.environ.get("CI") == "true":
        print(f"FAIL {reason}; under CI=true nothing may be skipped")
        return True
    print(f"SKIP {reason}")
    return False


def locale_installed(name):
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, name)
        return True
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)
