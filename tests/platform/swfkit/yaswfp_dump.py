#!/usr/bin/python3
"""Reads an SWF file with yaswfp (an independent parser) and prints what it found.

usage: yaswfp_dump.py FILE.swf

Output, one item per line:
  HEADER <signature> <version> <file length> <frame count> <frame rate 8.8>
  TAG <nesting level> <tag name> [key=value ...]
  FAILED <nesting level> <tag name>      a tag yaswfp could not read to its exact length
  ERROR <message>                        the file could not be read at all
Exit status 0 when every tag was read, 1 otherwise.
"""
import sys

from yaswfp import swfparser

# The format's language code 0 means "no language" (what font files without one carry);
# yaswfp's table lacks it and would fail on an otherwise valid DefineFont2.
swfparser.LANGCODES.setdefault(0, 'None')

KEYS = ('CharacterId', 'CharacterID', 'ShapeId', 'ButtonId', 'FontId', 'SpriteID', 'FrameCount',
        'Depth', 'Name', 'ClipDepth', 'PlaceFlagMove', 'FontName', 'NumGlyphs')


def dump(tags, level, out):
    ok = True
    for tag in tags:
        name = tag.name
        if type(tag).__name__ == 'FailingObject':
            out.append('FAILED %d %s' % (level, name))
            ok = False
            continue
        attrs = []
        for key in KEYS:
            if hasattr(tag, key) and key in getattr(tag, '_attribs', []):
                value = getattr(tag, key)
                if isinstance(value, bytes):
                    value = value.decode('latin-1')
                attrs.append('%s=%s' % (key, str(value).replace(' ', '_')))
        out.append(('TAG %d %s %s' % (level, name, ' '.join(attrs))).rstrip())
        if name == 'DefineSprite':
            ok = dump(tag.ControlTags, level + 1, out) and ok
    return ok


def main():
    out = []
    try:
        with open(sys.argv[1], 'rb') as f:
            swf = swfparser.SWFParser(f)
    except Exception as e:  # noqa: BLE001 - any failure is the answer
        print('ERROR %s' % str(e).replace('\n', ' '))
        return 1
    h = swf.header
    out.append('HEADER %s %d %d %d %d' % (h.Signature, h.Version, h.FileLength, h.FrameCount, h.FrameRate))
    ok = dump(swf.tags, 0, out)
    print('\n'.join(out))
    return 0 if ok else 1


if __name__ == '__main__':
    sys.exit(main())
