# The message libraries: each subsystem's schemas compile into one library
# of their own, which needs nothing but the message libraries of the
# schemas it imports, so they build first and every code library above
# links the messages it reads without linking another subsystem's code.

file(GLOB storage_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/Storage/*.proto)
# The stored pan position is made of parameters: it compiles with them.
list(FILTER storage_protos EXCLUDE REGEX "/Pan\\.proto$")
quorvane_messages(QuorvaneStorageMessages PROTOS ${storage_protos})

# Subsystem 2: parameters, their descriptors and the modulation routes.
file(GLOB parameter_protos CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/Parameter/*.proto
  ${PROJECT_SOURCE_DIR}/core/SubRate/Modulation/*.proto
  ${PROJECT_SOURCE_DIR}/core/Storage/Pan.proto)
file(GLOB_RECURSE descriptor_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/Parameter/Descriptors/*.proto)
list(FILTER descriptor_protos EXCLUDE REGEX "/tests/")
quorvane_messages(QuorvaneParameterMessages PROTOS ${parameter_protos} ${descriptor_protos})

# Subsystems 10 to 13: the effects and the components they share with the
# voices and the mixer; with them the voice models' patch messages
# (subsystem 5), which are made of components.
file(GLOB_RECURSE effect_protos CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/SubRate/Fx/*.proto
  ${PROJECT_SOURCE_DIR}/core/SubRate/Components/*.proto
  ${PROJECT_SOURCE_DIR}/core/SubRate/VoiceModels/*.proto)
list(FILTER effect_protos EXCLUDE REGEX "/tests/")
# An effect's side chain is stored as a mixer signal: that schema compiles
# with the effects.
list(APPEND effect_protos ${PROJECT_SOURCE_DIR}/core/SubRate/Mixer/MixerSignalIdentifier.proto)
quorvane_messages(QuorvaneEffectMessages PROTOS ${effect_protos}
  DEPENDS QuorvaneParameterMessages QuorvaneSampleBankMessages)

# The MIDI schemas of subsystem 3 (chords) are read by the sound model, so
# they compile apart from the engine's, which import the sound model's.
file(GLOB midi_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/MIDI/*.proto)
quorvane_messages(QuorvaneMidiMessages PROTOS ${midi_protos} DEPENDS QuorvaneParameterMessages)

# Subsystem 4.
file(GLOB bank_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/Bank/*.proto
  ${PROJECT_SOURCE_DIR}/core/SubRate/Mixer/*.proto)
list(FILTER bank_protos EXCLUDE REGEX "/MixerSignalIdentifier\\.proto$")
quorvane_messages(QuorvaneBankMessages PROTOS ${bank_protos}
  DEPENDS QuorvaneParameterMessages QuorvaneEffectMessages QuorvaneMidiMessages)

# Subsystem 16.
file(GLOB_RECURSE panel_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/UI/PanelDriver/*.proto)
list(FILTER panel_protos EXCLUDE REGEX "/tests/")
quorvane_messages(QuorvanePanelDriverMessages PROTOS ${panel_protos} DEPENDS QuorvaneParameterMessages)

# Subsystem 3: engine and cost profile.
file(GLOB engine_protos CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/Engine/*.proto
  ${PROJECT_SOURCE_DIR}/core/CostProfile/*.proto)
quorvane_messages(QuorvaneEngineMessages PROTOS ${engine_protos}
  DEPENDS QuorvaneParameterMessages QuorvaneBankMessages QuorvanePanelDriverMessages)

# Subsystem 14.
file(GLOB database_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/Database/*.proto)
# A sound-list bundle carries programs and performances.
quorvane_messages(QuorvaneDatabaseMessages PROTOS ${database_protos}
  DEPENDS QuorvaneStorageMessages QuorvaneBankMessages)

# Subsystem 8.
file(GLOB sample_bank_protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/Bank/PCM/*.proto
  ${PROJECT_SOURCE_DIR}/core/Bank/PCM/TalvorSupport/*.proto)
quorvane_messages(QuorvaneSampleBankMessages PROTOS ${sample_bank_protos}
  DEPENDS QuorvaneStorageMessages QuorvaneParameterMessages)

# Subsystem 15: the RPC layer's headers and the API's messages.
file(GLOB api_protos CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/core/API/*.proto
  ${PROJECT_SOURCE_DIR}/core/API/proto/*.proto
  ${PROJECT_SOURCE_DIR}/core/API/Message/*.proto
  ${PROJECT_SOURCE_DIR}/core/API/Client/*.proto)
quorvane_messages(QuorvaneAPIMessages PROTOS ${api_protos}
  DEPENDS QuorvanePanelDriverMessages QuorvaneParameterMessages QuorvaneStorageMessages
  QuorvaneDatabaseMessages)
