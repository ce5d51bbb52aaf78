"""The lines a stage writes for the stage driver: "passed N", "failed N", one "failing NAME"
a failed run and a "note TEXT"; and the exit status that goes with them."""

import sys


def finish(results, runs, failing, note):
    """Writes the results of `runs` runs, `failing` naming the failed ones, and exits."""
    results.write_text(f"passed {runs - len(failing)}\nfailed {len(failing)}\n"
                       + "".join(f"failing {name}\n" for name in failing)
                       + f"note {note}\n")
    sys.exit(1 if failing else 0)
