# Decodes the wire between the parallel port and the display controller as
# lcdpanel's emulated display decodes it, so that both tell the same story
# of a recording: the texts below are the lines of its log.

import sigrokdecode as srd

CLK, SDATA, D0, D1, D2 = range(5)

BASIC, PARAMETER = range(2)

MODES = {0x08: 'blank', 0x09: 'all dots on', 0x0C: 'normal', 0x0D: 'inverse'}

BANKS = 9
COLUMNS = 102


class Ann:
    COMMAND, DATA, RESET, UNKNOWN, UNSELECTED, CUT_SHORT = range(6)


def meaning(command, command_set):
    '''What a command byte does in the command set in force, or None.'''
    if command == 0x20:
        return 'basic set'
    if command == 0x21:
        return 'parameter set'
    if command_set == PARAMETER:
        if command >= 0x80:
            return 'Vop %d' % command
        if 0x04 <= command <= 0x07:
            return 'Temp %d' % command
        if 0x08 <= command <= 0x0B:
            return 'HV-gen %d' % command
        if 0x10 <= command <= 0x17:
            return 'Bias %d' % command
        return None
    if 0x40 <= command < 0x40 + BANKS:
        return 'bank %d' % (command - 0x40)
    if 0x80 <= command < 0x80 + COLUMNS:
        return 'column %d' % (command - 0x80)
    if command in MODES:
        return 'display ' + MODES[command]
    return None


class Decoder(srd.Decoder):
    api_version = 3
    id = 'lcdpanel'
    name = 'lcdpanel'
    longname = 'lcdpanel parallel-port LCD link'
    desc = 'Commands and data of a graphic LCD clocked from the PC parallel port.'
    license = 'gplv3+'
    inputs = ['logic']
    outputs = []
    tags = ['Display']
    channels = (
        {'id': 'clk', 'name': 'CLK', 'desc': 'Clock, pin 14 (AUTOFD_CLK)'},
        {'id': 'sdata', 'name': 'SDATA', 'desc': 'Serial data, pin 1 (STROBE_SDATA)'},
    )
    optional_channels = (
        {'id': 'd0', 'name': 'D0', 'desc': 'Selection, pin 2: low for a command'},
        {'id': 'd1', 'name': 'D1', 'desc': 'Reset, pin 3: low holds the controller in reset'},
        {'id': 'd2', 'name': 'D2', 'desc': 'Selection, pin 4: low for a data byte'},
    )
    annotations = (
        ('command', 'Command'),
        ('data', 'Data byte'),
        ('reset', 'Reset'),
        ('unknown', 'Unknown command'),
        ('unselected', 'Unselected byte'),
        ('cut-short', 'Byte cut short'),
    )
    annotation_rows = (
        ('commands', 'Commands', (Ann.COMMAND, Ann.RESET)),
        ('data-bytes', 'Data', (Ann.DATA,)),
        ('warnings', 'Warnings', (Ann.UNKNOWN, Ann.UNSELECTED, Ann.CUT_SHORT)),
    )

    def __init__(self):
        self.reset()

    def reset(self):
        self.command_set = BASIC
        self.in_reset = False
        self.bits = 0
        self.value = 0
        self.byte_start = 0
        self.selection = (0, 0)

    def start(self):
        self.out_ann = self.register(srd.OUTPUT_ANN)

    def put_ann(self, start, end, ann, texts):
        self.put(start, end, self.out_ann, [ann, texts])

    def level(self, pins, channel, absent):
        return pins[channel] if self.present[channel] else absent

    def lines_changed(self, pins):
        '''D0, D1 or D2 changed: the byte being clocked in is given up.'''
        now = self.samplenum
        if self.bits:
            bits = '1 bit' if self.bits == 1 else '%d bits' % self.bits
            self.put_ann(self.byte_start, now, Ann.CUT_SHORT,
                         ['dropped ' + bits, 'cut short', 'C'])
            self.bits = 0
            self.value = 0
        # Without the reset line the controller is never reset; without the
        # selection lines every byte is unselected.
        held = self.level(pins, D1, 1) == 0
        if held and not self.in_reset:
            self.command_set = BASIC
            self.put_ann(now, now, Ann.RESET, ['reset', 'R'])
        self.in_reset = held
        self.selection = (self.level(pins, D0, 0), self.level(pins, D2, 0))

    def clock_rose(self, pins):
        if self.in_reset:
            return
        if self.bits == 0:
            self.byte_start = self.samplenum
        self.value = (self.value << 1) | pins[SDATA]
        self.bits += 1
        if self.bits == 8:
            self.byte_done(self.value)
            self.bits = 0
            self.value = 0

    def byte_done(self, value):
        start, end = self.byte_start, self.samplenum
        hex_value = '0x%02X' % value
        if self.selection == (0, 1):
            what = meaning(value, self.command_set)
            if what is None:
                self.put_ann(start, end, Ann.UNKNOWN,
                             ['command %s unknown' % hex_value, 'unknown ' + hex_value, '?'])
                return
            if value in (0x20, 0x21):
                self.command_set = PARAMETER if value == 0x21 else BASIC
            self.put_ann(start, end, Ann.COMMAND,
                         ['command %s %s' % (hex_value, what), what, hex_value])
        elif self.selection == (1, 0):
            self.put_ann(start, end, Ann.DATA, ['data ' + hex_value, hex_value])
        else:
            self.put_ann(start, end, Ann.UNSELECTED,
                         ['unselected ' + hex_value, 'unselected', 'U'])

    def decode(self):
        # Asked once: libsigrokdecode 0.5's has_channel() takes a reference
        # to True or False that it never gave, which crashes Python at exit
        # if asked at every sample.
        self.present = [self.has_channel(channel) for channel in range(5)]
        # The first sample gives the levels the recording starts with; a
        # clock already high there has not risen.
        pins = self.wait()
        self.lines_changed(pins)
        conditions = [{CLK: 'r'}]
        conditions += [{line: 'e'} for line in (D0, D1, D2) if self.present[line]]
        while True:
            pins = self.wait(conditions)
            # A change of the selection or reset lines acts before a rising
            # clock at the same sample.
            if any(self.matched[1:]):
                self.lines_changed(pins)
            if self.matched[0]:
                self.clock_rose(pins)
