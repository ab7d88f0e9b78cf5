#!/usr/bin/env python3
"""The pixel module's former place: tests/support/pixels.py is run for the callers that still
name this path (the browser cases' harness), until they name that one."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pixels import main  # noqa: E402  (tests/support/pixels.py, before this folder on the path)

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
