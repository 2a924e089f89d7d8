"""python3 -m vudeviva: the package's commands (plot convergence, plot compare)."""

import sys

from ._command import main

sys.exit(main(sys.argv[1:]))
