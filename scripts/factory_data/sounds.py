"""Multisample sets and the piano type that select the banks' multisamples.

Written as object files of the sound library into <root>/Internal/AutoImport/
Factory Samples/, which the library imports at its next start (and then
removes), so that they become sounds of the library: a record per multisample
of the two banks (what names a collection and lists its multisamples; a
collection's name shows from the start after that import), one multisample set per
multisample of the PCM synthesizer's bank, and the acoustic piano's piano
type "Factory Grand", whose oscillators play the piano bank (the una-corda
sets for the soft pedal, the resonance, note-release, mechanical and damper
noises). Their UUIDs are fixed (see manifest()), so scenes may name them.
"""
import os
import shutil
import subprocess
import uuid as uuidlib

from . import banks
from .banks import field_bytes, field_varint
from .common import write_bytes

NAMESPACE = uuidlib.UUID("7a1e6f52-3c55-4f7e-9a0e-5d3b7c1f2e90")
PIANO_TYPE = "Factory Grand"


def sound_uuid(kind, name):
    return uuidlib.uuid5(NAMESPACE, kind + ":" + name)


def text_bytes(raw):
    return '"' + "".join("\\x%02x" % b for b in raw) + '"'


def set_text(name, multisample):
    reference = uuidlib.UUID(banks.multisample_uuid(*multisample)).bytes
    return ('name: "%s" velocity_zone { multisample_reference { uuid: %s } level_percent: 100 }'
            % (name, text_bytes(reference)))


def encode(message, text, source_root, protoc):
    proto = {"MultiSampleSet": "Bank/PCM/MultiSampleSet.proto",
             "VldPianoType": "SubRate/Components/VldPianoType/VldPianoType.proto"}[message]
    done = subprocess.run([protoc, "-I", os.path.join(source_root, "core"), "--encode=TavuProtocolMessage." + message,
                           proto], input=text.encode(), capture_output=True, check=True)
    return done.stdout


# The storage version each stored class reads; a file of another version is
# refused.
STORAGE_VERSIONS = {"MultiSampleSet": 1}


def object_file(type_name, payload, uuid, name, category, author=b"Factory", collection=None, index=0):
    """The library's object file: magic, the sized file info, the sized
    object, the sized object info."""
    def entry(t):
        version = STORAGE_VERSIONS.get(t, 0)
        return field_bytes(2, field_bytes(1, t.encode()) + (field_varint(2, version) if version else b"") +
                           field_varint(3, 1))
    entries = b"".join(entry(t) for t in (type_name, "ObjectInfo"))
    info = field_varint(1, 1) + entries
    object_info = (field_bytes(1, uuid.bytes) + field_bytes(2, name.encode()) +
                   field_bytes(5, category.encode()) + field_bytes(7, author))
    if collection is not None:
        object_info += field_bytes(16, collection.encode()) + field_varint(17, index)
    size = len(info).to_bytes(4, "little")
    return (b"Tavu" + size + info + len(payload).to_bytes(4, "little") + payload +
            len(object_info).to_bytes(4, "little") + object_info)


def piano_multisample(name):
    return (banks.PIANO_BANK, banks.PIANO_MULTISAMPLES.index(name))


def folder(root):
    return os.path.join(root, "Internal", "AutoImport", "Factory Samples")


def write(root, source_root=None, protoc=None):
    here = os.path.dirname(os.path.abspath(__file__))
    source_root = source_root or os.path.join(here, "..", "..")
    protoc = protoc or shutil.which("protoc") or "protoc"
    out = folder(root)
    written = 0
    # The banks' multisamples as the library's records: what names a
    # collection and lists its multisamples.
    for bank, number, names in (("Factory Piano", banks.PIANO_BANK, banks.PIANO_MULTISAMPLES),
                                ("Factory Synth", banks.SYNTH_BANK, [n for n, _, _ in banks.SYNTH_SHAPES])):
        for index, name in enumerate(names):
            uuid = uuidlib.UUID(banks.multisample_uuid(number, index))
            write_bytes(os.path.join(out, bank, name + ".multisample"),
                        object_file("MultiSample", b"", uuid, name, "Sample", b"Tavu", bank, index))
    for index, (name, _, _) in enumerate(banks.SYNTH_SHAPES):
        payload = encode("MultiSampleSet", set_text(name, (banks.SYNTH_BANK, index)), source_root, protoc)
        uuid = sound_uuid("multisampleset", name)
        write_bytes(os.path.join(out, name + ".multisampleset"),
                    object_file("MultiSampleSet", payload, uuid, name, "Synth"))
        written += 1

    def osc(field, normal, una_corda=None):
        text = "%s { multi_sample_set { %s }" % (field, set_text(normal, piano_multisample(normal)))
        if una_corda:
            text += " alternate_multi_sample_set { %s }" % set_text(una_corda, piano_multisample(una_corda))
        return text + " }"

    damper = set_text("Damper Noise", piano_multisample("Damper Noise"))
    text = " ".join([
        osc("osc", "Grand Piano", "Grand Piano Una Corda"),
        osc("resonance_osc", "String Resonance", "String Resonance"),
        osc("note_release_osc", "Note Release", "Note Release"),
        osc("mechanical_noise_osc", "Mechanical Noise"),
        "damper_noise_osc { multi_sample_set_on { %s } multi_sample_set_off { %s } }" % (damper, damper),
        # A missing amp would recall its level as 0 %: a silent piano.
        "amp { level_percent { value: 100 } }",
    ])
    payload = encode("VldPianoType", text, source_root, protoc)
    write_bytes(os.path.join(out, PIANO_TYPE + ".vldpianotype"),
                object_file("VldPianoType", payload, sound_uuid("pianotype", PIANO_TYPE), PIANO_TYPE, "Piano"))
    return "sounds: %d multisample sets, 1 piano type (imported at the next start)" % written


def manifest():
    out = {"piano_types": {PIANO_TYPE: str(sound_uuid("pianotype", PIANO_TYPE))},
           "multisample_sets": {name: str(sound_uuid("multisampleset", name)) for name, _, _ in banks.SYNTH_SHAPES}}
    return out
