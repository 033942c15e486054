#pragma once

#include "Database/SoundDatabaseRecord.pb.h"

#include <Poco/Data/TypeHandler.h>

namespace Poco::Data
{

// A whole record occupies the 26 columns of the sound database, in column order.
template <> class TypeHandler<TavuProtocolMessage::SoundDatabase::Record> : public AbstractTypeHandler
{
  public:
    using Record = TavuProtocolMessage::SoundDatabase::Record;

    static std::size_t size();
    static void bind(std::size_t pos, const Record& record, AbstractBinder::Ptr binder,
                     AbstractBinder::Direction direction);
    static void prepare(std::size_t pos, const Record& record, AbstractPreparator::Ptr preparator);
    static void extract(std::size_t pos, Record& record, const Record& defaultRecord,
                        AbstractExtractor::Ptr extractor);
};

// Binding a const record (useRef) looks for the handler of the const type.
template <>
class TypeHandler<const TavuProtocolMessage::SoundDatabase::Record>
    : public TypeHandler<TavuProtocolMessage::SoundDatabase::Record>
{
};

} // namespace Poco::Data
