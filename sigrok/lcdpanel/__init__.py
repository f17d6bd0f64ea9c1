'''
The serial link of lcdpanel: a 102x65 graphic LCD driven from the PC
parallel port, one bit at a time.

The clock (pin 14, AUTOFD_CLK in lcdpanel's VCD files) shifts in the serial
data (pin 1, STROBE_SDATA) on its rising edge, most significant bit first;
eight bits make a byte. The selection lines decide its kind when the eighth
bit is clocked: D0 low and D2 high a command, D0 high and D2 low a data
byte, anything else an unselected byte. D1 low holds the controller in
reset. A change of D0, D1 or D2 starts a new byte; bits clocked before it
are reported as a byte cut short.

Commands are shown by what they mean in the command set the controller is
in (0x21 the parameter set, 0x20 the basic set, which a reset also selects).
D0, D1 and D2 are optional: without D0 and D2 every byte is unselected,
without D1 the controller is never reset.
'''

from .pd import Decoder
