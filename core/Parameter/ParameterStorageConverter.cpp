/*
 * Gives the pass-through storage converter its one constant-initialised shared instance.
 */
#include "Parameter/ParameterStorageConverter.h"

namespace Quorvane
{

constinit const GenericParameterStorageConverter GenericParameterStorageConverter::m_instance;

} // namespace Quorvane
