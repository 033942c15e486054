"""The shared parameter window as the DSP reads it, for the tests that look
at the running program's image from outside: the write counter and the four
ring blocks; in a block the voice-model work list, the voices and the patch
blocks."""

import mmap
import os
import struct

PARAMETERS = "dev/shm/quorvane-mem-8e300000"
RING_WRITE_COUNTER, RING_START, BLOCK_SIZE = 392, 400, 85464
VOICE_COUNT, TICK = 104, 85448
WORK_LIST, WORK_ITEMS, ITEM_SIZE, MAX_MODELS = 0, 4, 10, 10
VOICES, VOICE_SIZE, NUM_VOICES = 112, 312, 128
PATCHES, PATCH_SIZE, NUM_PATCHES = 40048, 752, 40


def newest(root, path, write_counter, start, size, count):
    """The newest of a window's count blocks of size from start, by the
    window's write counter."""
    with open(os.path.join(root, path), "rb") as f:
        window = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        try:
            first = start + ((window[write_counter] - 1) % count) * size
            return bytes(window[first:first + size])
        finally:
            window.close()


def newest_block(root):
    """The newest ring block of the platform root's window."""
    return newest(root, PARAMETERS, RING_WRITE_COUNTER, RING_START, BLOCK_SIZE, 4)


def voice_count(block):
    return struct.unpack_from("<i", block, VOICE_COUNT)[0]


def voices(block):
    """(voice-model index, voice block) of every voice the DSP is given,
    walked as the DSP walks them: the work list's models (an item's index is
    the model's registry index), each model's voices. The voice's patch slot
    would not do: a model without patch processing (the PCM synthesizer)
    leaves its slot's block unwritten, holding what an earlier patch left."""
    found = []
    _, item = struct.unpack_from("<hh", block, WORK_LIST)
    for _ in range(MAX_MODELS):
        if item < 0 or item >= MAX_MODELS:
            break
        _, next_item, _, _, voice = struct.unpack_from("<hhHhh", block, WORK_ITEMS + item * ITEM_SIZE)
        for _ in range(NUM_VOICES):
            if voice < 0 or voice >= NUM_VOICES:
                break
            offset = VOICES + voice * VOICE_SIZE
            found.append((item, block[offset:offset + VOICE_SIZE]))
            voice = struct.unpack_from("<h", block, offset + 2)[0]
        item = next_item
    return found


def active_patch_models(block):
    """The registry index of each active patch block, one per block."""
    models = []
    for slot in range(NUM_PATCHES):
        activations, model = struct.unpack_from("<IH", block, PATCHES + slot * PATCH_SIZE + 4)
        if activations != 0:
            models.append(model)
    return models
