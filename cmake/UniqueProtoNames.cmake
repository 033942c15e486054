# cmake -DSOURCE=<file.pb.cc> -DID=<identifier> -P UniqueProtoNames.cmake
# protoc gives two file-level arrays of every generated source the same
# name; suffixed with the schema's identifier, the sources of a message
# library compile in batches.
file(READ ${SOURCE} text)
set(patterns
  "(MigrationSchema\\*? )schemas([^A-Za-z0-9_])"
  "(Message\\* const\\*? )file_default_instances([^A-Za-z0-9_])"
  "([^A-Za-z0-9_])schemas, file_default_instances, ")
set(replacements
  "\\1schemas_${ID}\\2"
  "\\1file_default_instances_${ID}\\2"
  "\\1schemas_${ID}, file_default_instances_${ID}, ")
foreach(i RANGE 2)
  list(GET patterns ${i} pattern)
  list(GET replacements ${i} replacement)
  string(REGEX REPLACE "${pattern}" "${replacement}" renamed "${text}")
  if(renamed STREQUAL text)
    message(FATAL_ERROR "${SOURCE}: no match for ${pattern}: protoc's output changed")
  endif()
  set(text "${renamed}")
endforeach()
file(WRITE ${SOURCE} "${text}")
