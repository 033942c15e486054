#include "Parameter/ParameterStorageConverter.h"

namespace Quorvane
{

constinit GenericParameterStorageConverter const GenericParameterStorageConverter::m_instance;

} // namespace Quorvane
