#!/usr/bin/python3
"""Reads an FDB font file with an independent SWF parser (yaswfp) and prints what it holds.

The file's body after its 4-byte magic is the body of a DefineFont2 tag without the font id,
so it is wrapped into a one-tag SWF and parsed there.

usage: fdb_dump.py FILE.fdb
Prints one item per line:
  flags HASLAYOUT SHIFTJIS SMALL ANSI WIDEOFFSETS WIDECODES ITALIC BOLD
  name HEX-BYTES
  glyphs N
  offsets O1 O2 ...            (then: codetable OFFSET)
  codes C1 C2 ...
  metrics ASCENT DESCENT LEADING
  advances A1 A2 ...
  bounds XMIN XMAX YMIN YMAX   (one line per glyph, signed)
  kern CODE1 CODE2 ADJUSTMENT  (one line per pair)
  glyph I                      then its records:
    move X Y FILL1|-   line DX DY   curve CDX CDY ADX ADY
"""
import io
import struct
import sys

from yaswfp import swfparser

# The parser's language table lacks code 0 ("no language"), which fonts use.
swfparser.LANGCODES.setdefault(0, 'None')


def signed(value, bits):
    return value - (1 << bits) if value & (1 << (bits - 1)) else value


def main():
    data = open(sys.argv[1], 'rb').read()
    if data[:4] != b'fdb ':
        sys.exit('not an FDB file')
    body = struct.pack('<H', 1) + data[4:]
    tag = struct.pack('<HI', (48 << 6) | 0x3F, len(body)) + body
    # Stage rect of 5 zero-bit fields, frame rate, frame count, the font tag, End.
    movie = b'\x00' + b'\x00\x19' + b'\x01\x00' + tag + b'\x00\x00'
    swf = b'FWS' + bytes([8]) + struct.pack('<I', 8 + len(movie)) + movie
    parsed = swfparser.SWFParser(io.BytesIO(swf))
    font = [t for t in parsed.tags if t.name == 'DefineFont2'][0]

    print('flags', font.FontFlagsHasLayout, font.FontFlagsShiftJIS, font.FontFlagsSmallText,
          font.FontFlagsANSI, font.FontFlagsWideOffsets, font.FontFlagsWideCodes,
          font.FontFlagsItalic, font.FontFlagsBold)
    print('name', font.FontName.encode('latin-1').hex() or '-')
    print('glyphs', font.NumGlyphs)
    print('offsets', *font.OffsetTable)
    print('codetable', font.CodeTableOffset)
    print('codes', *font.CodeTable)
    print('metrics', font.FontAscent, font.FontDecent, font.FontLeading)
    print('advances', *font.FontAdvanceTable)
    for rect in font.FontBoundsTable:
        print('bounds', *(signed(v, 12) for v in rect))
    for pair in font.FontKerningTable:
        print('kern', pair['FontKerningCode1'], pair['FontKerningCode2'], pair['FontKerningAdjustment'])
    for i, shape in enumerate(font.GlyphShapeTable):
        print('glyph', i, shape.NumFillBits, shape.NumLineBits)
        for r in shape.ShapeRecords:
            if r.name == 'StyleChangeRecord':
                fill = getattr(r, 'FillStyle1', '-') if r.StateFillStyle1 else '-'
                print('move', r.MoveDeltaX, r.MoveDeltaY, fill)
            elif r.name == 'StraightEdgeRecord':
                print('line', getattr(r, 'DeltaX', 0), getattr(r, 'DeltaY', 0))
            else:
                print('curve', r.ControlDeltaX, r.ControlDeltaY, r.AnchorDeltaX, r.AnchorDeltaY)
    print('end')


if __name__ == '__main__':
    main()
