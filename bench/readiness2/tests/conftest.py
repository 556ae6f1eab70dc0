import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
# the first corpus's judges and figures, which the second's run shares
sys.path.insert(1, os.path.join(os.path.dirname(os.path.dirname(HERE)), "readiness"))
