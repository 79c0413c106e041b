#!/usr/bin/python3
"""Walks a NIFF file with struct alone and prints its records; exits 1 with a
reason when the container is not consistent (lengths, pads, tags).

Lists print as "LIST type", chunks as "fourcc" and their fixed part in hex,
tags as "tag id" and their data in hex. The fixed-part sizes come from the
file's own chunk length table ("clt "), which must come before other chunks."""
import struct
import sys


class Bad(Exception):
    pass


def walk(data, start, end, depth, sizes, out):
    at = start
    while at < end:
        if at + 8 > end:
            raise Bad(f"record header past its list at {at}")
        fourcc = data[at:at + 4].decode("latin-1")
        (length,) = struct.unpack(">I", data[at + 4:at + 8])
        body = at + 8
        stop = body + length
        padded = stop + (length & 1)
        if padded > end:
            raise Bad(f"{fourcc} at {at} runs past its list")
        if length & 1 and data[stop] != 0:
            raise Bad(f"{fourcc} at {at} has a non-zero pad byte")
        indent = "  " * depth
        if fourcc == "LIST":
            kind = data[body:body + 4].decode("latin-1")
            out.append(f"{indent}LIST {kind}")
            walk(data, body + 4, stop, depth + 1, sizes, out)
        elif fourcc == "clt ":
            if length % 8:
                raise Bad("chunk length table not a multiple of 8")
            entries = [struct.unpack(">4si", data[p:p + 8]) for p in range(body, stop, 8)]
            for name, size in entries:
                sizes[name.decode("latin-1")] = size
            free = sum(1 for _, size in entries if size == -1)
            out.append(f"{indent}clt  {len(entries)} entries, {free} free-form")
        elif fourcc not in sizes or sizes[fourcc] < 0:
            out.append(f"{indent}{fourcc} {data[body:stop].hex(' ')}".rstrip())
        else:
            fixed = sizes[fourcc]
            if fixed > length:
                raise Bad(f"{fourcc} at {at} shorter than its fixed part")
            out.append(f"{indent}{fourcc} {data[body:body + fixed].hex(' ')}".rstrip())
            tag = body + fixed
            while tag < stop:
                if tag + 2 > stop:
                    raise Bad(f"tag header past {fourcc} at {at}")
                ident, size = data[tag], data[tag + 1]
                tag_end = tag + 2 + size + (size & 1)
                if tag_end > stop:
                    raise Bad(f"tag {ident} runs past {fourcc} at {at}")
                if size & 1 and data[tag + 2 + size] != 0:
                    raise Bad(f"tag {ident} has a non-zero pad byte")
                out.append(f"{indent}  tag {ident} {data[tag + 2:tag + 2 + size].hex(' ')}".rstrip())
                tag = tag_end
        at = padded
    if at != end:
        raise Bad(f"records overrun their list ending at {end}")


def main():
    data = open(sys.argv[1], "rb").read()
    try:
        if data[:4] != b"RIFX" or data[8:12] != b"NIFF":
            raise Bad("no RIFX form of type NIFF")
        (length,) = struct.unpack(">I", data[4:8])
        if 8 + length != len(data):
            raise Bad(f"form length {length} for a file of {len(data)} bytes")
        out = ["RIFX NIFF"]
        walk(data, 12, len(data), 1, {}, out)
    except Bad as reason:
        print(reason)
        sys.exit(1)
    print("\n".join(out))


if __name__ == "__main__":
    main()
