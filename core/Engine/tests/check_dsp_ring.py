#!/usr/bin/env python3
"""Reads the DSP windows as the DSP does and checks the ring after N lock-step ticks.

usage: check_dsp_ring.py PARAMETER_AREA STATUS_AREA DSP_STATS TICKS
"""
import mmap
import struct
import sys

BLOCK = 85464
RING = 400
TICK_IN_BLOCK = 85448
STATUS_BLOCK = 15504


def main():
    parameter_path, status_path, stats_path, ticks = sys.argv[1:5]
    ticks = int(ticks)
    failures = []

    with open(parameter_path, "rb") as f:
        area = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    with open(status_path, "rb") as f:
        status = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    with open(stats_path, "rb") as f:
        stats = struct.unpack("<7Qq", f.read(64))

    if len(area) != 342264 or len(status) != 38520:
        failures.append("window sizes %d and %d" % (len(area), len(status)))

    written = area[392]
    consumed = status[31760]
    status_written = status[744]
    read = area[342256]
    # The initial block plus one block per tick; the DSP took one per tick.
    if written != (ticks + 1) % 256:
        failures.append("write counter %d, expected %d" % (written, (ticks + 1) % 256))
    if consumed != ticks % 256:
        failures.append("consumed counter %d, expected %d" % (consumed, ticks % 256))
    if (written - consumed) % 256 > 4:
        failures.append("host ran %d blocks ahead" % ((written - consumed) % 256))
    if status_written != ticks % 256:
        failures.append("status write counter %d" % status_written)
    if (status_written - read) % 256 > 1:
        failures.append("status read counter %d trails %d" % (read, status_written))

    # The four ring blocks hold the last four ticks, rising by one in write order.
    order = [(written - 4 + i) % 4 for i in range(4)]
    block_ticks = [struct.unpack_from("<i", area, RING + s * BLOCK + TICK_IN_BLOCK)[0] for s in order]
    if block_ticks != list(range(ticks - 3, ticks + 1)):
        failures.append("ring ticks %s in write order" % block_ticks)

    newest = 752 + ((status_written - 1) % 2) * STATUS_BLOCK
    dsp_tick = struct.unpack_from("<i", status, newest + 15480)[0]
    if dsp_tick != ticks:
        failures.append("newest status tick %d" % dsp_tick)

    dsp_ticks, notifications, taken, underruns, out_of_order, overruns, gaps, last = stats
    if (dsp_ticks, notifications, taken) != (ticks, ticks, ticks):
        failures.append("DSP ran %d ticks, sent %d, took %d blocks" % (dsp_ticks, notifications, taken))
    if out_of_order or overruns or gaps or underruns:
        failures.append("violations: %d out of order, %d overruns, %d gaps, %d underruns"
                        % (out_of_order, overruns, gaps, underruns))
    if last != ticks - 1:
        failures.append("last block taken had tick %d" % last)

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
