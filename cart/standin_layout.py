#!/usr/bin/env python3
"""Layout checks of the stand-in cartridge image.

Decodes the PRG by recursive descent from every bank's reset, NMI and IRQ vectors, following
the MMC1 bank register as the code writes it (immediate values shifted in with LSR A), the
far-call convention (JSR farcall / bank / target) and the check convention (JSR check / six
bytes), and then confirms that every block the game's translation lists starts with code
reached in its bank and slot, that the page-straddling instructions are there, and that every
hook site holds a routine.

usage: check_standin.py IMAGE LABELS   (LABELS: ld65 -Ln output of a ca65 -g build;
labels ending in _idle mark the JMP-to-self loops that the interrupt handlers leave)
"""
import sys
import unittest

KB = 1024
IMAGE = LABELS = None

# (4 KiB bank, CPU slot, first block address of each 1 KiB block translated there)
VIEWS = [
    (0x03, 7, [0xFC00]), (0x07, 7, [0xFC00]), (0x0B, 7, [0xFC00]), (0x0F, 7, [0xFC00]),
    (0x13, 7, [0xFC00]), (0x17, 7, [0xFC00]), (0x1B, 7, [0xFC00]), (0x1F, 7, [0xFC00]),
    (0x09, 7, [0xF400]), (0x14, 7, [0xF800]),
    (0x10, 0, [0x8000, 0x8400, 0x8800, 0x8C00]), (0x14, 0, [0x8000, 0x8400, 0x8800, 0x8C00]),
    (0x11, 1, [0x9000, 0x9400, 0x9800, 0x9C00]), (0x15, 1, [0x9000, 0x9400, 0x9800, 0x9C00]),
    (0x12, 2, [0xAC00]), (0x16, 2, [0xA000, 0xA400, 0xA800, 0xAC00]),
    (0x13, 3, [0xB000]), (0x17, 3, [0xB000]),
    (0x1C, 4, [0xC000, 0xC400, 0xC800, 0xCC00]), (0x1D, 5, [0xD000, 0xD400, 0xD800, 0xDC00]),
]
# instructions at page offset $FFF whose operand bytes lie in the next 4 KiB page
CROSS = [(0x10, 0), (0x12, 2), (0x15, 1)]
HOOKS = [
    ("gravenhall.assist.guardian-hit", 0x8D22, 8), ("gravenhall.widescreen.draw", 0xC699, 8),
    ("gravenhall.widescreen.oam-build", 0xC728, 8), ("gravenhall.widescreen.dma", 0xC20D, 8),
    ("gravenhall.widescreen.spawn", 0xDB4B, 8), ("gravenhall.widescreen.cull16", 0x82EF, 13),
    ("gravenhall.widescreen.cull64", 0x8306, 13), ("gravenhall.cheat.invincible", 0x879A, 8),
    ("gravenhall.cheat.enemies", 0x8502, 8), ("gravenhall.cheat.guardians", 0x8D22, 8),
    ("gravenhall.cheat.tobble", 0x804A, 8),
]
# 16 KiB banks whose slot-0 code the translation covers (the $8xxx hook sites live in both)
SLOT0_BANKS = (4, 5)

KIL = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2}


def length(op):
    cc, bbb = op & 3, (op >> 2) & 7
    if op == 0x20:
        return 3
    if op in (0x00, 0x40, 0x60):
        return 2 if op == 0x00 else 1        # BRK skips its signature byte
    if bbb in (3, 7):
        return 3
    if bbb == 6:
        return 3 if cc in (1, 3) else 1
    if bbb == 2:
        return 2 if cc in (1, 3) else 1
    if op in KIL:
        return 1
    if bbb == 0 and cc == 0:
        return 2                              # immediate LDY/CPY/CPX, NOP #
    return 2                                  # (zp,X), zp, branches, (zp),Y, zp,X / zp,Y


def absolute_operand(op):
    return ((op >> 2) & 7) in (3, 6, 7) and length(op) == 3


def writes_a(op):
    cc, aaa, bbb = op & 3, op >> 5, (op >> 2) & 7
    if cc == 1:
        return aaa not in (4, 6)
    if cc == 3:
        if bbb == 2:
            return op != 0xCB
        return aaa in (0, 1, 2, 3, 5, 7) or op == 0xBB
    if cc == 2:
        return op in (0x0A, 0x2A, 0x4A, 0x6A, 0x8A)
    return op in (0x68, 0x98)


def writes_x(op):
    return op in (0xA2, 0xA6, 0xAE, 0xB6, 0xBE, 0xAA, 0xBA, 0xE8, 0xCA,
                  0xA3, 0xA7, 0xAF, 0xB3, 0xB7, 0xBF, 0xAB, 0xBB, 0xCB)


class Image:
    def __init__(self, data, labels):
        self.data = data
        self.prg = data[16:]
        self.labels = labels
        self.errors = []
        self.starts = {}        # (cpu address, PRG position) -> set of (lo, hi)
        self.calls = set()      # (cpu address, PRG position) reached by JSR or a far call
        self.idle = {a for name, a in labels.items() if name.endswith("_idle")}
        self.decode()

    def pos(self, addr, lo, hi):
        if addr >= 0xC000:
            return hi * 16 * KB + (addr - 0xC000)
        if addr >= 0x8000:
            return None if lo is None else lo * 16 * KB + (addr - 0x8000)
        return None

    def byte(self, addr, lo, hi):
        p = self.pos(addr, lo, hi)
        return None if p is None else self.prg[p]

    def decode(self):
        check = self.labels["check"]
        farcall = self.labels["farcall"]
        work = []
        for bank in range(8):
            base = bank * 16 * KB + 0x3FFA
            for v in range(3):
                target = self.prg[base + 2 * v] | self.prg[base + 2 * v + 1] << 8
                work.append((target, None, bank, None, None, ()))
        seen = set()
        while work:
            state = work.pop()
            if state in seen:
                continue
            seen.add(state)
            pc, lo, hi, a, x, shift = state
            if pc < 0x8000:
                continue
            p = self.pos(pc, lo, hi)
            if p is None:
                self.errors.append("code at $%04X with no known bank at $8000" % pc)
                continue
            op = self.prg[p]
            if op in KIL:
                self.errors.append("KIL opcode reached at $%04X (PRG $%05X)" % (pc, p))
                continue
            self.starts.setdefault((pc, p), set()).add((lo, hi))
            n = length(op)
            b = [self.byte((pc + i) & 0xFFFF, lo, hi) for i in range(1, n)]
            if None in b:
                self.errors.append("instruction at $%04X runs into an unknown bank" % pc)
                continue
            opnd = b[0] | b[1] << 8 if n == 3 else (b[0] if n == 2 else None)
            nxt = (pc + n) & 0xFFFF
            # register and mapper tracking
            na = a if not writes_a(op) else None
            nx = x if not writes_x(op) else None
            if op == 0xA9:
                na = opnd
            elif op == 0xA2:
                nx = opnd
            elif op == 0x4A:
                na = None if a is None else a >> 1
            elif op == 0xAA:
                nx = a
            elif op == 0x8A:
                na = x
            nlo, nhi, nshift = lo, hi, shift
            if op in (0x8D, 0x8E) and opnd >= 0x8000:
                v = a if op == 0x8D else x
                if v is None:
                    nshift = None
                elif v & 0x80:
                    nshift, nhi = (), 7
                elif shift is not None:
                    nshift = shift + (v & 1,)
                    if len(nshift) == 5:
                        val = sum(bit << i for i, bit in enumerate(nshift))
                        reg = (opnd >> 13) & 3
                        nshift = ()
                        if reg == 0 and (val >> 2) & 3 != 3:
                            self.errors.append("ROM code at $%04X leaves PRG mode 3" % pc)
                        if reg == 3:
                            nlo = val & 7
            succ = []
            if op in (0x60, 0x40):
                pass
            elif op == 0x4C:
                if opnd != pc:
                    succ.append(opnd)
                elif pc in self.idle:
                    succ.append(nxt)       # an idle loop the interrupt handlers leave
            elif op == 0x6C:
                if opnd >= 0x8000:
                    lo_b = self.byte(opnd, lo, hi)
                    hi_b = self.byte((opnd & 0xFF00) | ((opnd + 1) & 0xFF), lo, hi)
                    succ.append(lo_b | hi_b << 8)
            elif op == 0x20:
                self.calls.add((opnd, self.pos(opnd, lo, hi)))
                if opnd == farcall:
                    bank = self.byte(nxt, lo, hi)
                    tgt = self.byte(nxt + 1, lo, hi) | self.byte(nxt + 2, lo, hi) << 8
                    work.append((tgt, bank & 7, 7, None, None, ()))
                    self.calls.add((tgt, self.pos(tgt, bank & 7, 7)))
                    work.append((nxt + 3, lo, hi, None, None, ()))
                    continue
                if opnd != check:
                    work.append((opnd, lo, hi, na, nx, nshift))
                succ.append(nxt + 6 if opnd == check else nxt)
                na, nx, nshift = None, None, ()
            elif (op & 0x1F) == 0x10:
                succ += [nxt, (nxt + ((opnd ^ 0x80) - 0x80)) & 0xFFFF]
            else:
                succ.append(nxt)
            for s in succ:
                work.append((s, nlo, nhi, na, nx, nshift))

    def reached(self, addr, bank4):
        return any(pc == addr and p // (4 * KB) == bank4 for (pc, p) in self.starts)

    def reached_with(self, addr, bank4, slot):
        """addr reached with 4 KiB bank bank4 mapped at the address's slot"""
        for (pc, p), ctx in self.starts.items():
            if pc == addr and p // (4 * KB) == bank4 and ((pc >> 12) & 7) == slot:
                return True
        return False

    def block_starts(self, bank4, offset):
        return [(pc, p) for (pc, p) in self.starts
                if p // (4 * KB) == bank4 and (p % (4 * KB)) // KB == offset // KB]


def load():
    with open(IMAGE, "rb") as f:
        data = f.read()
    labels = {}
    with open(LABELS) as f:
        for line in f:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "al":
                labels[parts[2].lstrip(".")] = int(parts[1], 16)
    return data, labels


class StandInLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        data, cls.labels = load()
        cls.data = data
        cls.img = Image(data, cls.labels)

    def test_header_and_sizes(self):
        d = self.data
        cases = [
            ("signature", d[0:4], b"NES\x1a"),
            ("16 KiB PRG units", d[4], 8),
            ("CHR ROM units (CHR RAM)", d[5], 0),
            ("mapper", (d[6] >> 4) | (d[7] & 0xF0), 1),
            ("battery flag", d[6] & 2, 0),
            ("trainer flag", d[6] & 4, 0),
            ("iNES 1 format", d[7] & 0x0C, 0),
            ("PRG RAM 8 KiB units", d[8], 1),
            ("file size", len(d), 16 + 128 * KB),
        ]
        for name, got, want in cases:
            with self.subTest(name):
                self.assertEqual(got, want)

    def test_every_bank_top_starts_with_the_same_reset_stub(self):
        prg = self.img.prg
        stub = prg[7 * 16 * KB + 0x3C00: 7 * 16 * KB + 0x3C0A]
        for bank in range(8):
            with self.subTest(bank=bank):
                top = bank * 16 * KB + 0x3C00
                self.assertEqual(prg[top: top + 10], stub)
                reset = prg[top + 0x3FC] | prg[top + 0x3FD] << 8
                self.assertEqual(reset, 0xFC00)

    def test_decode_is_clean(self):
        self.assertEqual(self.img.errors, [])

    def test_every_translated_block_starts_with_reached_code(self):
        for bank4, slot, blocks in VIEWS:
            for block in blocks:
                with self.subTest(bank=hex(bank4), slot=slot, block=hex(block)):
                    own_slot = bank4 & 3 if bank4 < 0x1C else 4 + (bank4 & 3)
                    if slot == 7 and (bank4 & 3) == 3:
                        # the bank's top at $FC00: reached from its own vectors
                        self.assertTrue(self.img.reached_with(block, bank4, 7))
                    elif slot == own_slot or slot in (4, 5):
                        self.assertTrue(self.img.reached_with(block, bank4, slot))
                    else:
                        # MMC1 cannot map this bank at that slot: the block is reached where
                        # it can be mapped and its code must not depend on where it runs
                        here = 0x8000 + own_slot * 0x1000 + (block & 0xFFF)
                        self.assertTrue(self.img.reached_with(here, bank4, own_slot))
                        for pc, p in self.img.block_starts(bank4, block & 0xFFF):
                            op = self.img.prg[p]
                            if absolute_operand(op):
                                target = self.img.prg[p + 1] | self.img.prg[p + 2] << 8
                                self.assertFalse(0x8000 <= target < 0xC000,
                                                 "absolute reference at $%04X" % pc)

    def test_cross_page_instructions(self):
        for bank4, slot in CROSS:
            with self.subTest(bank=hex(bank4), slot=slot):
                addr = 0x8000 + slot * 0x1000 + 0xFFF
                self.assertTrue(self.img.reached_with(addr, bank4, slot))
                op = self.img.prg[bank4 * 4 * KB + 0xFFF]
                self.assertGreaterEqual(length(op), 2)
                self.assertNotEqual(bank4 & 3, 3)      # the next slot holds bank + 1
                # the operand bytes decode on their own when entered there
                self.assertTrue(self.img.reached_with(addr + 1, bank4 + 1, slot + 1))

    def test_every_opcode_but_kil_is_reached(self):
        reached = {self.img.prg[p] for (_, p) in self.img.starts}
        missing = sorted(set(range(256)) - KIL - reached)
        self.assertEqual(["$%02X" % op for op in missing], [])

    def test_only_the_listed_instructions_cross_a_translated_page(self):
        views = {(bank4, slot) for bank4, slot, _ in VIEWS}
        found = set()
        for (pc, p), ctx in self.img.starts.items():
            bank4, slot = p // (4 * KB), (pc >> 12) & 7
            if (bank4, slot) in views and (p % (4 * KB)) + length(self.img.prg[p]) > 4 * KB:
                found.add((bank4, slot))
        self.assertEqual(found, set(CROSS))

    def test_every_hook_site_holds_a_routine(self):
        for name, addr, count in HOOKS:
            banks = [b * 4 + (addr >> 12) - 8 for b in SLOT0_BANKS] if addr < 0xC000 \
                else [0x1C + ((addr >> 12) & 3)]
            for bank4 in banks:
                with self.subTest(site=name, bank=hex(bank4)):
                    p = bank4 * 4 * KB + (addr & 0xFFF)
                    self.assertIn((addr, p), self.img.calls)
                    # the site's bytes are instructions of the routine, before any return
                    q = p
                    while q < p + count:
                        op = self.img.prg[q]
                        self.assertIn((addr + (q - p), q), self.img.starts)
                        self.assertNotIn(op, (0x60, 0x40, 0x4C, 0x6C))
                        q += length(op)

    def test_checks_catch_a_broken_chain(self):
        # a far call that names the wrong bank leaves bank 5's chain unreached
        data = bytearray(self.data)
        far = self.labels["farcall"]
        for i in range(16 + 7 * 16 * KB, len(data) - 5):
            if data[i] == 0x20 and data[i + 1] | data[i + 2] << 8 == far and data[i + 3] == 5:
                data[i + 3] = 4
        broken = Image(bytes(data), self.labels)
        self.assertFalse(broken.reached_with(0x9400, 0x15, 1))
        self.assertTrue(broken.reached_with(0x9400, 0x11, 1))


def write_seeds(out):
    """Every instruction start the decoder reaches, in the miss-log form the translator reads."""
    data, labels = load()
    img = Image(data, labels)
    rows = sorted({(p // (4 * KB), pc) for (pc, p) in img.starts})
    with open(out, "w") as f:
        f.write("# Instruction starts of the stand-in cartridge, found by its layout decoder.\n")
        for bank4, pc in rows:
            f.write("4k:%02X:%04X 1\n" % (bank4, pc))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--seeds":
        IMAGE, LABELS = sys.argv[2], sys.argv[3]
        write_seeds(sys.argv[4])
        sys.exit(0)
    IMAGE, LABELS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], "-v"])
