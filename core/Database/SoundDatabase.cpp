/*
 * Translates rows of the sound table to protobuf records and back, and answers lookups on that
 * table. One handler object per column does the conversion, and the position of a handler in the
 * shared array is its column number, so Columns, BuildHandlers and the order of the table's
 * columns have to agree. The same array drives Poco's bind, prepare and extract as well as
 * ReadRow, which reads straight from a sqlite3 statement without Poco's copies. The constructor
 * fills the shared handler and index tables before the first query. Queries then go through the
 * session, and UUIDs cross that border as Base64 text.
 */
#include "Database/SoundDatabase.h"

#include "Database/RecordTypeHandler.h"
#include "Database/SQLiteUtil.h"
#include "Database/SoundDatabaseRecord.pb.h"
#include "Database/TalvorCategoryNames.h"
#include "Database/TypeHandler.h"
#include "Util/Utf8Text.h"

#include <Poco/Data/Limit.h>
#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>

namespace Quorvane
{

namespace
{
using Record = SQLiteDatabase::Record;
using Info = TavuProtocolMessage::ObjectInfo;
using google::protobuf::RepeatedPtrField;

// A cell as the data library's extractor would give it, without its copies.
template <typename T> T ReadCell(sqlite3_stmt* statement, int column);
// For a wider stored integer SQLite hands back the low 32 bits.
template <> int ReadCell<int>(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_int(statement, column);
}
template <> unsigned int ReadCell<unsigned int>(sqlite3_stmt* statement, int column)
{
    // Read as 64 bits and then cut to the low 32, so a cell stored as a negative signed number
    // gives its bits back: -1 becomes 4294967295.
    return static_cast<unsigned int>(sqlite3_column_int64(statement, column));
}
template <> long long ReadCell<long long>(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_int64(statement, column);
}
template <> unsigned long long ReadCell<unsigned long long>(sqlite3_stmt* statement, int column)
{
    // Values from 2^63 upwards sit in the table as negative numbers; the cast restores them bit
    // for bit.
    return static_cast<unsigned long long>(sqlite3_column_int64(statement, column));
}
template <> bool ReadCell<bool>(sqlite3_stmt* statement, int column)
{
    return sqlite3_column_int(statement, column) != 0;
}
// Valid until the statement moves on; NULL reads as no text.
std::string_view CellText(sqlite3_stmt* statement, int column)
{
    // The text has to be fetched before its length, because this call may convert the cell and so
    // change the byte count. Taking the length from sqlite3_column_bytes also keeps text with an
    // embedded zero byte whole.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text == nullptr
               ? std::string_view()
               : std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}
template <> std::string ReadCell<std::string>(sqlite3_stmt* statement, int column)
{
    // A copy is needed because the view dies with the next step of the statement.
    return std::string(CellText(statement, column));
}

// Most cells are ASCII, which is valid UTF-8: eight bytes are looked at in
// one step before the full check.
bool IsValidText(std::string_view cell)
{
    // ORs all bytes together and then looks at the top bits once. For 19 bytes the first loop
    // takes the words at 0 and 8 and the second loop takes bytes 16 to 18. An empty cell leaves
    // high at 0 and is valid.
    std::size_t at = 0;
    uint64_t high = 0;
    for (; at + 8 <= cell.size(); at += 8)
    {
        uint64_t word;
        // memcpy because the cell's bytes need not be aligned for a uint64_t. Byte order does not
        // matter, as the mask below tests the same bit in each byte.
        std::memcpy(&word, cell.data() + at, 8);
        high |= word;
    }
    for (; at < cell.size(); ++at)
        high |= static_cast<unsigned char>(cell[at]);
    // A set top bit only means the text is not plain ASCII, not that it is broken. "Café" sets it
    // through the two bytes of "é" and then passes the full check.
    return (high & 0x8080808080808080ULL) == 0 || Utf8Text::IsValid(cell);
}

// The cell's text into a field the record owns, in the field's own storage;
// appending to the cleared field costs less than assign.
void AssignValidText(std::string_view cell, std::string& field)
{
    field.clear();
    // A NULL cell arrives here as an empty view too, so it leaves the field cleared instead of
    // keeping the text of an earlier row.
    if (cell.empty())
        return;
    if (IsValidText(cell))
        field.append(cell.data(), cell.size());
    else
        field = Utf8Text::MakeValid(cell);
}

// Turns a pair of typed accessors into the whole column interface. A derived class supplies
// GetValue and SetValue, and binding, extraction, Var access and direct reading are all built on
// these two. Classes that can read a cell without a temporary value, or need a special bind,
// override that single step.
template <typename T> class ColumnTypeHandlerForValueType : public SoundDatabase::ColumnTypeHandler
{
  public:
    virtual T GetValue(const Record& record) const = 0;
    virtual void SetValue(Record& record, const T& value) const = 0;

    void bind(std::size_t pos, const Record& record, Poco::Data::AbstractBinder::Ptr binder,
              Poco::Data::AbstractBinder::Direction direction) const override
    {
        TypeHandler::bind(pos, GetValue(record), binder, direction);
    }
    void prepare(std::size_t pos, const Record& /*record*/,
                 Poco::Data::AbstractPreparator::Ptr preparator) const override
    {
        // Only the type of the value matters when preparing, so a default T stands in and the
        // record is not looked at.
        TypeHandler::prepare(pos, T(), preparator);
    }
    void extract(std::size_t pos, Record& record, Poco::Data::AbstractExtractor::Ptr extractor) const override
    {
        SetValue(record, TypeHandler::extract(pos, T(), extractor));
    }
    Poco::Dynamic::Var GetVar(const Record& record) const override
    {
        return Poco::Dynamic::Var(GetValue(record));
    }
    void SetVar(Record& record, const Poco::Dynamic::Var& value) const override
    {
        // A Var that does not convert to T throws here, before SetValue runs, so the record keeps
        // its old value.
        SetValue(record, value.convert<T>());
    }
    // SQLite reads a NULL cell as 0 or as no text, which is the type's default.
    void ReadColumn(sqlite3_stmt* statement, int column, Record& record) const override
    {
        SetValue(record, ReadCell<T>(statement, column));
    }
};

// A column whose value is a plain scalar field of the record or its info.
template <typename T, typename Get, typename Set>
class FieldColumnTypeHandler final : public ColumnTypeHandlerForValueType<T>
{
  public:
    FieldColumnTypeHandler(Get get, Set set) : mGet(get), mSet(set) {}
    T GetValue(const Record& record) const override { return mGet(record); }
    void SetValue(Record& record, const T& value) const override { mSet(record, value); }
    void CopyValue(const Record& source, Record& destination) const override
    {
        // Copies in the column's own type, without a detour through a Var or a cell.
        mSet(destination, mGet(source));
    }

  private:
    // The lambdas given to MakeHandler capture nothing, so a handler carries no state between
    // calls and its result depends on the record alone.
    Get mGet;
    Set mSet;
};

// T must be named at the call, since it is the type the cell is bound and read as and cannot be
// deduced from the lambdas. The lambdas' own types are deduced.
template <typename T, typename Get, typename Set>
std::unique_ptr<SoundDatabase::ColumnTypeHandler> MakeHandler(Get get, Set set)
{
    return std::make_unique<FieldColumnTypeHandler<T, Get, Set>>(get, set);
}

// A text column of the record's info.
template <typename Get, typename Mutable>
class TextColumnTypeHandler final : public ColumnTypeHandlerForValueType<std::string>
{
  public:
    TextColumnTypeHandler(Get get, Mutable mutableField) : mGet(get), mMutable(mutableField) {}
    // The record's text is repaired on the way out, so the value bound to a statement is valid
    // UTF-8 even if the record was filled with other bytes.
    std::string GetValue(const Record& record) const override { return Utf8Text::MakeValid(mGet(record)); }
    void SetValue(Record& record, const std::string& value) const override
    {
        *mMutable(record) = Utf8Text::MakeValid(value);
    }
    void CopyValue(const Record& source, Record& destination) const override
    {
        // Goes through both accessors rather than copying the field, so the destination receives
        // repaired text.
        SetValue(destination, GetValue(source));
    }
    void ReadColumn(sqlite3_stmt* statement, int column, Record& record) const override
    {
        // Writes into the field itself, where the inherited version would first build a
        // std::string from the cell and then another in SetValue.
        AssignValidText(CellText(statement, column), *mMutable(record));
    }

  private:
    Get mGet;
    Mutable mMutable;
};

template <typename Get, typename Mutable>
std::unique_ptr<SoundDatabase::ColumnTypeHandler> MakeTextHandler(Get get, Mutable mutableField)
{
    return std::make_unique<TextColumnTypeHandler<Get, Mutable>>(get, mutableField);
}

// Columns that hold a list of strings as "A;B;".
template <typename Get, typename Mutable>
class ListColumnTypeHandler final : public ColumnTypeHandlerForValueType<std::string>
{
  public:
    ListColumnTypeHandler(Get get, Mutable mutableField) : mGet(get), mMutable(mutableField) {}
    std::string GetValue(const Record& record) const override
    {
        // The elements are joined first and the joined text is repaired as a whole, so one pass
        // covers the complete list.
        return Utf8Text::MakeValid(SQLiteUtil::DataContainerToFieldString(mGet(record)));
    }
    void SetValue(Record& record, const std::string& value) const override
    {
        RepeatedPtrField<std::string>* field = mMutable(record);
        // The parser appends, so without this the new elements would land behind the old ones.
        // Clear() also keeps the old strings for reuse.
        field->Clear();
        SQLiteUtil::FieldStringToRepeatedData(Utf8Text::MakeValid(value), field);
    }
    // Copies element by element without the text form. An element "A;B" therefore stays whole
    // here, while GetValue would give "AB;" for it.
    void CopyValue(const Record& source, Record& destination) const override
    {
        *mMutable(destination) = mGet(source);
    }
    void ReadColumn(sqlite3_stmt* statement, int column, Record& record) const override
    {
        const std::string_view cell = CellText(statement, column);
        RepeatedPtrField<std::string>* field = mMutable(record);
        field->Clear();
        // The list is already cleared, so a NULL or empty cell ends as an empty list.
        if (cell.empty())
            return;
        // Valid text is split directly from SQLite's buffer; a repaired copy is made only when the
        // check fails, and it lives until the call has returned.
        if (IsValidText(cell))
            SQLiteUtil::FieldStringToRepeatedData(cell, field);
        else
            SQLiteUtil::FieldStringToRepeatedData(Utf8Text::MakeValid(cell), field);
    }

  private:
    Get mGet;
    Mutable mMutable;
};

template <typename Get, typename Mutable>
std::unique_ptr<SoundDatabase::ColumnTypeHandler> MakeListHandler(Get get, Mutable mutableField)
{
    return std::make_unique<ListColumnTypeHandler<Get, Mutable>>(get, mutableField);
}

// Replaces only the bind step, where id 0 stands for a record that has no row yet. Reading and Var
// access stay as in the base.
class IDColumnTypeHandlerBase : public ColumnTypeHandlerForValueType<unsigned long long>
{
  public:
    // A new record leaves the id NULL so SQLite hands out the next one.
    void bind(std::size_t pos, const Record& record, Poco::Data::AbstractBinder::Ptr binder,
              Poco::Data::AbstractBinder::Direction direction) const override
    {
        if (record.id() == 0)
        {
            // This branch calls the binder itself instead of going through TypeHandler::bind, so
            // it checks the pointer before using it.
            if (binder.isNull())
                throw Poco::NullPointerException("binder");
            binder->bind(pos, Poco::Data::Keywords::null, direction);
            return;
        }
        // A record that already has an id is bound with it, so its row keeps its number.
        ColumnTypeHandlerForValueType<unsigned long long>::bind(pos, record, binder, direction);
    }
};

// The record holds a signed 64-bit id and the column type is unsigned. The casts in the two
// accessors undo each other, so the bits survive a round trip.
class IDColumnTypeHandler final : public IDColumnTypeHandlerBase
{
  public:
    unsigned long long GetValue(const Record& record) const override
    {
        return static_cast<unsigned long long>(record.id());
    }
    void SetValue(Record& record, const unsigned long long& value) const override
    {
        record.set_id(static_cast<int64_t>(value));
    }
    void CopyValue(const Record& source, Record& destination) const override
    {
        destination.set_id(source.id());
    }
};

// The record keeps a UUID as 16 raw bytes and the table keeps it as 24 characters of Base64; this
// handler converts between the two.
class UUIDColumnTypeHandler final : public ColumnTypeHandlerForValueType<std::string>
{
  public:
    std::string GetValue(const Record& record) const override
    {
        const std::string& uuid = record.info().uuid();
        // A field of any other length, an unset one included, is stored as empty text rather than
        // as Base64 of the wrong length.
        return uuid.size() == 16 ? SQLiteUtil::UUIDToFieldString(uuid.data(), uuid.size()) : std::string();
    }
    void SetValue(Record& record, const std::string& value) const override
    {
        // The parser's verdict is not used: text that is no field string turns into zeros, and
        // reading the row goes on.
        SQLiteUtil::FieldStringToUUID(value, record.mutable_info()->mutable_uuid());
    }
    void CopyValue(const Record& source, Record& destination) const override
    {
        // The raw bytes are copied as they are, without the length test that GetValue makes.
        destination.mutable_info()->set_uuid(source.info().uuid());
    }
    void ReadColumn(sqlite3_stmt* statement, int column, Record& record) const override
    {
        SQLiteUtil::FieldStringToUUID(CellText(statement, column), record.mutable_info()->mutable_uuid());
    }
};

// Holds a list of UUIDs in one text cell. The record has them as repeated byte strings, and the
// text form is made and parsed by the UUID list functions of SQLiteUtil.
class ReferenceUUIDColumnTypeHandler final : public ColumnTypeHandlerForValueType<std::string>
{
  public:
    std::string GetValue(const Record& record) const override
    {
        return SQLiteUtil::UUIDListToFieldString(record.info().reference_uuid());
    }
    void SetValue(Record& record, const std::string& value) const override
    {
        // Cleared first, so references from an earlier value cannot stay in front of the new ones.
        record.mutable_info()->clear_reference_uuid();
        SQLiteUtil::FieldStringToUUIDList(value, record.mutable_info()->mutable_reference_uuid());
    }
    void CopyValue(const Record& source, Record& destination) const override
    {
        *destination.mutable_info()->mutable_reference_uuid() = source.info().reference_uuid();
    }
    void ReadColumn(sqlite3_stmt* statement, int column, Record& record) const override
    {
        record.mutable_info()->clear_reference_uuid();
        SQLiteUtil::FieldStringToUUIDList(CellText(statement, column),
                                          record.mutable_info()->mutable_reference_uuid());
    }
};

// Text in and out of the table is valid UTF-8: a record read back becomes
// a protobuf message, which a client refuses whole otherwise.
#define QV_TEXT(field)                                                                                       \
    MakeTextHandler([](const Record& r) -> const std::string& { return r.info().field(); },                  \
                    [](Record& r) { return r.mutable_info()->mutable_##field(); })
// Carries a 32-bit unsigned field as a 64-bit number, so large values stay positive in the table:
// the colour 0xFF19DDFF is stored as 4279885311. On the way back the upper 32 bits are dropped,
// which turns a stored -1 into 4294967295.
#define QV_WIDE(field)                                                                                       \
    MakeHandler<long long>(                                                                                  \
        [](const Record& r) { return static_cast<long long>(r.info().field()); },                            \
        [](Record& r, const long long& v)                                                                    \
        { r.mutable_info()->set_##field(static_cast<uint32_t>(static_cast<uint64_t>(v))); })
// Passes the value as 64 bits in both directions, without the cut to 32 bits that QV_WIDE makes.
#define QV_TIME(field)                                                                                       \
    MakeHandler<unsigned long long>(                                                                         \
        [](const Record& r) { return static_cast<unsigned long long>(r.info().field()); },                   \
        [](Record& r, const unsigned long long& v) { r.mutable_info()->set_##field(v); })
// The spelled-out return type matters: without it the first lambda would return the list by value
// and copy all of its strings on each read.
#define QV_LIST(field)                                                                                       \
    MakeListHandler([](const Record& r) -> const RepeatedPtrField<std::string>&                              \
                    { return r.info().field(); },                                                            \
                    [](Record& r) { return r.mutable_info()->mutable_##field(); })

// Lists the handlers in column order. Entry 17, for example, is the rating here and "Rating" in
// Columns. Swapping two entries compiles but puts values in the wrong columns, and leaving one out
// shifts those behind it and leaves a null pointer at the end, which the loops over the array
// would dereference.
std::array<std::unique_ptr<SoundDatabase::ColumnTypeHandler>, SoundDatabase::NumColumns> BuildHandlers()
{
    return {
        std::make_unique<IDColumnTypeHandler>(),
        std::make_unique<UUIDColumnTypeHandler>(),
        MakeHandler<int>([](const Record& r) { return static_cast<int>(r.data_type()); },
                         [](Record& r, const int& v)
                         {
                             // Numbers the enum does not define are read as DATA_TYPE_UNKNOWN, so
                             // the cast is reached only for real enumerators.
                             r.set_data_type(TavuProtocolMessage::SoundDatabase::DataType_IsValid(v)
                                                 ? static_cast<SoundDatabase::DataType>(v)
                                                 : TavuProtocolMessage::SoundDatabase::DATA_TYPE_UNKNOWN);
                         }),
        QV_TEXT(name),
        QV_TEXT(original_file_path),
        std::make_unique<ReferenceUUIDColumnTypeHandler>(),
        QV_LIST(genre),
        QV_LIST(instrument_main_category),
        QV_LIST(instrument_sub_category),
        QV_TEXT(author),
        QV_LIST(song_title),
        QV_LIST(song_artist),
        QV_TIME(created_unix_time),
        QV_TIME(last_modified_unix_time),
        QV_TIME(last_accessed_unix_time),
        QV_WIDE(total_play_second),
        QV_LIST(tag),
        QV_WIDE(rating),
        QV_TEXT(collection_name),
        QV_WIDE(index_in_collection),
        QV_WIDE(pcm_memory_size),
        QV_WIDE(system_memory_size),
        QV_WIDE(color_ahsv),
        QV_TEXT(note),
        MakeHandler<bool>([](const Record& r) { return r.info().is_in_program_bank(); },
                          [](Record& r, const bool& v) { r.mutable_info()->set_is_in_program_bank(v); }),
        // Bound as a signed 32-bit integer with the same bits.
        MakeHandler<unsigned int>([](const Record& r) { return r.info().bank_and_program(); },
                                  [](Record& r, const unsigned int& v)
                                  { r.mutable_info()->set_bank_and_program(v); }),
    };
}

#undef QV_TEXT
#undef QV_WIDE
#undef QV_TIME
#undef QV_LIST

// In the two-column indices the order counts, because SQLite can search by the first column alone
// but not by the second alone. BankAndIndex thus also serves a search by collection, and
// BankAndProgram has the two columns that GetIdWithBankAndProgram tests.
std::vector<SQLiteDatabase::IndexDescriptor> BuildIndices()
{
    using namespace TavuProtocolMessage::SoundDatabase;
    return {
        {"UUID", {{COLUMN_UUID, 0}}},
        {"Name", {{COLUMN_NAME, 0}}},
        {"DataType", {{COLUMN_DATA_TYPE, 0}}},
        {"BankAndIndex", {{COLUMN_COLLECTION_NAME, 0}, {COLUMN_INDEX_IN_COLLECTION, 0}}},
        {"Rating", {{COLUMN_RATING, 0}}},
        {"Color", {{COLUMN_COLOR, 0}}},
        {"BankAndProgram", {{COLUMN_IS_IN_PROGRAM_BANK, 0}, {COLUMN_BANK_AND_PROGRAM, 0}}},
    };
}

// Poco's bind keeps its own copy of the value, where use would refer to the caller's variable, so
// the binding may outlive the text.
SQLiteSession::Bindings BindText(const std::string& text)
{
    return {Poco::Data::Keywords::bind(text)};
}

// Three values give "?,?,?". Zero gives an empty string, and SQLite accepts the resulting "IN ()"
// as a test that no row passes.
std::string Placeholders(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += i == 0 ? "?" : ",?";
    return text;
}
} // namespace

// The position in this table is the column number that GetColumnDescriptor and UpdateRecords work
// with. Several queries below spell out names such as UUID, Name, Collection and DataType in their
// SQL, so renaming a column here means changing those texts as well.
const SQLiteDatabase::ColumnDescriptor SoundDatabase::Columns[NumColumns] = {
    {"ID", ColumnTypeInteger, ColumnFlagPrimaryKey | ColumnFlagAutoIncrement},
    {"UUID", ColumnTypeVarchar, 0},
    {"DataType", ColumnTypeInteger, 0},
    {"Name", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"FilePath", ColumnTypeVarchar, 0},
    {"ReferenceUUID", ColumnTypeVarchar, 0},
    {"Genre", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"InstrumentMainCategory", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"InstrumentSubCategory", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"Author", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"SongTitle", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"SongArtist", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"CreatedDateTime", ColumnTypeInteger, 0},
    {"LastModifiedDateTime", ColumnTypeInteger, 0},
    {"LastAccessedDateTime", ColumnTypeInteger, 0},
    {"TotalPlayTime", ColumnTypeInteger, 0},
    {"Tag", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"Rating", ColumnTypeInteger, 0},
    {"Collection", ColumnTypeVarchar, 0},
    {"IndexInCollection", ColumnTypeInteger, 0},
    {"PCMMemorySize", ColumnTypeInteger, 0},
    {"SystemMemorySize", ColumnTypeInteger, 0},
    {"Color", ColumnTypeInteger, 0},
    {"Note", ColumnTypeVarchar, ColumnFlagKeywordSearchable},
    {"IsInProgramBank", ColumnTypeInteger, 0},
    {"BankAndProgram", ColumnTypeInteger, 0},
};

// Position 2 is "Multisample", and 2 is also the DataType number that
// GetBankMultiSampleUuidNameList filters on.
const char* const SoundDatabase::DataTypeNames[9] = {"Unknown",          "Sample",     "Multisample",
                                                     "Multisample Set",  "Program",    "Performance",
                                                     "Arpeggio Pattern", "Piano Type", "Scale"};

const char* const SoundDatabase::GenrePresets[27] = {
    "60's Rock",    "70's Rock",   "80's Rock",  "Modern Rock", "80's Synthpop", "90's Alternative",
    "50's Country", "Electronic",  "House",      "Hardcore",    "Techno",        "Ambient",
    "EDM",          "Pop",         "Funk",       "Hip-hop",     "R&B/Soul",      "Reggae",
    "Latin",        "Middle East", "Metal",      "Progressive", "Blues",         "Gospel",
    "Jazz",         "Orchestral",  "70's Fusion"};

const char* const SoundDatabase::InstrumentMainCategories[11] = {
    "Acoustic Piano", "Electric Piano", "Keys",    "Organ", "Bass", "Brass",
    "Strings",        "Drums",          "Mallets", "Vocal", "Synth"};

const char* const SoundDatabase::TagPresets[12] = {"Bright",   "Dark",     "Fast",   "Slow",
                                                   "Fat",      "Soft",     "Split",  "Layer",
                                                   "Acoustic", "Electric", "Ethnic", "Synthesized"};

const uint32_t SoundDatabase::ColorPresets[16] = {
    0x00000000, 0xFF19DDFF, 0xFF0091FF, 0xFF2B8EFF, 0xFF89ADFF, 0xFFC85DFF, 0xFF3D8AFF, 0xFF0000D6,
    0xFF95FF80, 0xFF144CFD, 0xFFF045FF, 0xFFEAD885, 0xFF93FFD9, 0xFFDEEBF0, 0xFF59C5CC, 0xFF6C9999};

// Runs parallel to ColorPresets, because GetColorPresetName uses an index found there to pick the
// name here. Entry 0, the value 0x00000000, gives "Off". Both arrays must keep the same order and
// length.
const char* const SoundDatabase::ColorPresetNames[16] = {
    "Off",  "Orange",      "Red",  "Yellow", "Aqua", "Purple",  "Green", "Gray",
    "Navy", "Pale Orange", "Pink", "Maroon", "Blue", "Fuchsia", "Olive", "Teal"};

// The list is built on the first call and lives until the program ends, so callers may hold on to
// the reference.
const std::vector<SoundDatabase::Instrument>& SoundDatabase::InstrumentPresets()
{
    static const std::vector<Instrument> presets = {
        {"Acoustic Piano", ""},
        {"Electric Piano", ""},
        {"Keys", "Clav"},
        {"Organ", "Harpsichord"},
        {"Organ", "Tonewheel Orgran"},
        {"Organ", "Electric Organ"},
        {"Bass", "Electric Bass"},
        {"Bass", "Acoustic Bass"},
        {"Brass", "Section"},
        {"Brass", "Solo"},
        {"Brass", "Trumpet"},
        {"Brass", "Trombone"},
        {"Strings", "Section"},
        {"Strings", "Solo"},
        {"Strings", "Violin"},
        {"Strings", "Cello"},
        {"Drums", "Acoustic"},
        {"Drums", "Electronic"},
        {"Drums", "Percussion"},
        {"Drums", "Orchestral"},
        {"Mallets", "Marimba"},
        {"Mallets", "Vibes"},
        {"Mallets", "Xylophone/Glock"},
        {"Vocal", ""},
        {"Synth", "Analog"},
        {"Synth", "Digital"},
    };
    return presets;
}

std::string SoundDatabase::GetColorPresetName(uint32_t ahsv)
{
    // The whole 32-bit value has to match. A colour outside the presets comes back as hexadecimal
    // digits without a prefix, so 0xFF123456 gives "FF123456".
    for (int i = 0; i < 16; ++i)
        if (ColorPresets[i] == ahsv)
            return ColorPresetNames[i];
    return Poco::NumberFormatter::formatHex(ahsv);
}

// Adds one element to both lists even when the sub-category is empty, because GetInstruments later
// pairs the two columns by position. Leaving out the empty one would attach the next sub-category
// to the wrong main category.
void SoundDatabase::Instrument::AddToRecord(Record& record) const
{
    record.mutable_info()->add_instrument_main_category(mMainCategory);
    record.mutable_info()->add_instrument_sub_category(mSubCategory);
}

const std::array<std::unique_ptr<SoundDatabase::ColumnTypeHandler>, SoundDatabase::NumColumns>&
SoundDatabase::ColumnTypeHandlers()
{
    // The language runs this initialisation once, even if several threads arrive together, and the
    // array is const from then on.
    static const auto handlers = BuildHandlers();
    return handlers;
}

const std::vector<SQLiteDatabase::IndexDescriptor>& SoundDatabase::IndexDescriptors()
{
    static const auto indices = BuildIndices();
    return indices;
}

void SoundDatabase::RecordTypeHandler::bind(std::size_t pos, const Record& record,
                                            Poco::Data::AbstractBinder::Ptr binder,
                                            Poco::Data::AbstractBinder::Direction direction)
{
    // The handler at index k uses position pos + k, so one record fills a run of NumColumns
    // neighbouring placeholders.
    for (const auto& handler : ColumnTypeHandlers())
        handler->bind(pos++, record, binder, direction);
}

void SoundDatabase::RecordTypeHandler::prepare(std::size_t pos, const Record& record,
                                               Poco::Data::AbstractPreparator::Ptr preparator)
{
    for (const auto& handler : ColumnTypeHandlers())
        handler->prepare(pos++, record, preparator);
}

// Each handler brings its own default for a NULL cell, which is why the default record goes
// unused. The record is not cleared first, unlike in ReadRow; the handlers overwrite the columns
// one at a time.
void SoundDatabase::RecordTypeHandler::extract(std::size_t pos, Record& record,
                                               const Record& /*defaultRecord*/,
                                               Poco::Data::AbstractExtractor::Ptr extractor)
{
    for (const auto& handler : ColumnTypeHandlers())
        handler->extract(pos++, record, extractor);
}

// Empties the record but saves its info message, with the strings and list elements already
// allocated in it, for the next row. This spares allocations when one record object is filled many
// times.
void SoundDatabase::ClearKeepingInfo(Record& record)
{
    // Detached before the clear so that record.Clear() cannot free it, and owned by the unique_ptr
    // in between. A record without info gives a null pointer here and stays without one.
    std::unique_ptr<Info> info(record.release_info());
    record.Clear();
    if (info)
    {
        info->Clear();
        record.set_allocated_info(info.release());
    }
}

// The statement must stand on a row, and its result columns must come in the order of Columns, as
// "SELECT *" delivers them. The cells are taken by position and their names are not checked.
void SoundDatabase::ReadRow(sqlite3_stmt* statement, Record& record)
{
    // Removes what the previous row left behind, including fields that no column handler writes.
    ClearKeepingInfo(record);
    int column = 0;
    for (const auto& handler : ColumnTypeHandlers())
        handler->ReadColumn(statement, column++, record);
}

SoundDatabase::SoundDatabase(const std::string& tableName) : SQLiteDatabase(tableName)
{
    // Built here so no statement is the first to touch them from two threads.
    ColumnTypeHandlers();
    IndexDescriptors();
}

SoundDatabase::~SoundDatabase() = default;

const SQLiteDatabase::ColumnDescriptor* SoundDatabase::GetColumnDescriptor(int index) const
{
    // The range is tested before the array is touched; a number outside it gives null instead of a
    // pointer past the end.
    return index >= 0 && index < NumColumns ? &Columns[index] : nullptr;
}

int SoundDatabase::GetNumIndices() const
{
    return static_cast<int>(IndexDescriptors().size());
}

const SQLiteDatabase::IndexDescriptor* SoundDatabase::GetIndexDescriptor(int index) const
{
    return index >= 0 && index < GetNumIndices() ? &IndexDescriptors()[index] : nullptr;
}

// Takes the values of the chosen columns from one record and has the base class write that same
// set of values to the given rows. Fields of the record outside the chosen columns have no
// influence.
void SoundDatabase::UpdateRecords(const RowSet& rows, const std::set<int>& columns, const Record& record)
{
    std::map<int, Poco::Dynamic::Var> values;
    // Column numbers outside the table are skipped, as they would index past the handler array.
    for (int column : columns)
        if (column >= 0 && column < NumColumns)
            values[column] = ColumnTypeHandlers()[column]->GetVar(record);
    SQLiteDatabase::UpdateRecords(rows, values);
}

Poco::UUID SoundDatabase::GetUUID(int64_t rowId) const
{
    // "-" is no 24-character field string, so if the lookup leaves the text as it is, the parser
    // rejects it and the result is the null UUID.
    std::string text = "-";
    GetSingleFieldWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_ID, rowId,
                          TavuProtocolMessage::SoundDatabase::COLUMN_UUID, text);
    return SQLiteUtil::FieldStringToUUID(text);
}

void SoundDatabase::GetUUIDs(const RowSet& rows, std::vector<Poco::UUID>& uuids) const
{
    // The result replaces the caller's list; it is not added to it.
    uuids.clear();
    std::vector<std::string> texts;
    // The SQL stops after the table name because the choice of rows is handed to ExecuteForRows as
    // a separate argument.
    mSession->ExecuteForRows("SELECT UUID FROM " + mTableIdentifier, rows, mRangeThreshold, mBatchSize,
                             &texts);
    for (const std::string& text : texts)
        uuids.push_back(SQLiteUtil::FieldStringToUUID(text));
}

bool SoundDatabase::ReadRecordWithUUID(const Poco::UUID& uuid, Record& record) const
{
    // Declared outside the lambda because the statement only points at these bytes: SQLITE_STATIC
    // tells SQLite not to copy them, so they must stay alive and unchanged while the statement
    // uses them.
    const std::string key = SQLiteUtil::UUIDToFieldString(uuid);
    return mSession->WithCachedStatement("SELECT * FROM " + mTableIdentifier + " WHERE UUID=?",
                                         [&](sqlite3_stmt* statement)
                                         {
                                             // Parameters count from 1, whereas the result columns
                                             // in ReadRow count from 0.
                                             sqlite3_bind_text(statement, 1, key.data(),
                                                               static_cast<int>(key.size()), SQLITE_STATIC);
                                             // With no matching row the caller's record is left
                                             // untouched. With several, only the first is read.
                                             if (!mSession->Step(statement))
                                                 return false;
                                             ReadRow(statement, record);
                                             return true;
                                         });
}

// The UUID is turned into its Base64 form first, because that text is what the key column holds.
void SoundDatabase::GetSingleFieldWithUUID(const Poco::UUID& uuid, int column, int64_t& out) const
{
    GetSingleFieldWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_UUID,
                          SQLiteUtil::UUIDToFieldString(uuid), column, out);
}

void SoundDatabase::GetSingleFieldWithUUID(const Poco::UUID& uuid, int column, std::string& out) const
{
    GetSingleFieldWithKey(TavuProtocolMessage::SoundDatabase::COLUMN_UUID,
                          SQLiteUtil::UUIDToFieldString(uuid), column, out);
}

// Compares the start of the stored Base64 text. Three bytes make four characters, so only whole
// groups of three can be compared: n = 8 uses 6 bytes, which gives 8 characters and the test
// substr(UUID,1,8)=?. With n from 0 to 2 the prefix is empty and every row whose UUID is not NULL
// matches.
void SoundDatabase::GetIdsLikePartialUUID(RowSet& rows, const Poco::UUID& uuid, int n) const
{
    const std::string prefix = SQLiteUtil::PartialUUIDToFieldString(uuid, n);
    rows = RowSet();
    // LIKE would ignore letter case, and Base64 letters differing only in
    // case are different bytes.
    mSession->ExecuteInto("SELECT rowid FROM " + mTableIdentifier + " WHERE substr(UUID,1," +
                              std::to_string(prefix.size()) + ")=? ORDER BY rowid",
                          BindText(prefix), rows);
}

// Joins the type numbers for use in SQL text, so two types with the numbers 2 and 4 give "2,4".
// The pieces come from enum values, never from text, which is why they are written into the
// statement instead of being bound.
std::string SoundDatabase::TypeList(const std::vector<DataType>& types)
{
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i)
    {
        if (i > 0)
            text += ",";
        text += std::to_string(static_cast<int>(types[i]));
    }
    return text;
}

// An empty list of types means no filter, one type gives "WHERE DataType=2" and several give
// "WHERE DataType IN(2,4)".
void SoundDatabase::GetIdsMatchingDataTypes(const std::vector<DataType>& types, RowSet& rows) const
{
    std::string sql = "SELECT ID FROM " + mTableIdentifier;
    if (types.size() == 1)
        sql += " WHERE DataType=" + TypeList(types);
    else if (types.size() > 1)
        sql += " WHERE DataType IN(" + TypeList(types) + ")";
    rows = RowSet();
    // The order is needed, not cosmetic: the ids go to AddSortedValue one after another, and
    // without ORDER BY SQLite promises no sequence.
    mSession->WithCachedStatement(sql + " ORDER BY ID",
                                  [&](sqlite3_stmt* statement)
                                  {
                                      while (mSession->Step(statement))
                                          rows.AddSortedValue(sqlite3_column_int64(statement, 0));
                                  });
}

// Adds to the caller's set without clearing it, so calls for several types can collect into one
// set. Duplicates vanish twice, in the query as equal texts and in the set as equal UUIDs.
void SoundDatabase::GetUuidsMatchingDataType(DataType type, std::set<Poco::UUID>& uuids) const
{
    std::vector<std::string> texts;
    mSession->ExecuteInto("SELECT DISTINCT UUID FROM " + mTableIdentifier +
                              " WHERE DataType=" + std::to_string(static_cast<int>(type)),
                          texts);
    for (const std::string& text : texts)
        uuids.insert(SQLiteUtil::FieldStringToUUID(text));
}

void SoundDatabase::GetCollectionNames(const std::vector<DataType>& types,
                                       std::vector<std::string>& names) const
{
    std::string sql = "SELECT DISTINCT Collection FROM " + mTableIdentifier;
    // Without types the filter is left out and the collections of all rows are listed; an empty
    // "IN()" would match none.
    if (!types.empty())
        sql += " WHERE DataType IN(" + TypeList(types) + ")";
    sql += " ORDER BY Collection ASC";
    mSession->ExecuteInto(sql, names);
}

// Fills the list in two stages, first the fixed categories and then the pairs found in the table
// that are not in it yet. Entries are appended, so whatever the caller's vector already holds
// stays in front and is counted in builtInCount.
void SoundDatabase::GetInstruments(DataType type, std::vector<Instrument>& instruments,
                                   int& builtInCount) const
{
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < TalvorCategoryNames::GetNumProgramSubCategories(i); ++j)
            instruments.emplace_back(TalvorCategoryNames::GetProgramCategoryName(i),
                                     TalvorCategoryNames::GetProgramSubCategoryName(i, j));
    // Taken between the two stages, so entries from this index on come from the table. As it is
    // set before the try block, it also holds when the query fails.
    builtInCount = static_cast<int>(instruments.size());

    std::string sql = "SELECT DISTINCT InstrumentMainCategory,InstrumentSubCategory FROM " + mTableIdentifier;
    // DATA_TYPE_UNKNOWN stands for no restriction here, so rows of all types are searched.
    if (type != TavuProtocolMessage::SoundDatabase::DATA_TYPE_UNKNOWN)
        sql += " WHERE DataType=" + std::to_string(static_cast<int>(type));
    sql += " ORDER BY InstrumentMainCategory";
    // Only Poco's exceptions are held back; others, such as a failed allocation, still reach the
    // caller.
    try
    {
        std::vector<std::string> mains;
        std::vector<std::string> subs;
        {
            // The Poco session is used directly here, so the lock is taken by hand. The statement
            // is declared after the guard and is therefore destroyed first, while the lock is
            // still held. The inner braces release the lock before the texts are split.
            SQLiteSession::Guard guard = mSession->Lock();
            Poco::Data::Statement statement(*mSession->GetPocoSession());
            statement << sql, Poco::Data::Keywords::into(mains), Poco::Data::Keywords::into(subs);
            statement.execute();
        }
        for (std::size_t row = 0; row < mains.size() && row < subs.size(); ++row)
        {
            std::vector<std::string> mainPieces;
            std::vector<std::string> subPieces;
            // A cell "Bass;Synth;" becomes "Bass;Synth;;" and gives "Bass", "Synth" and an empty
            // piece, while a bare "Bass" becomes "Bass;" and gives one piece.
            SQLiteUtil::FieldStringToDataArray(mains[row] + ";", mainPieces);
            SQLiteUtil::FieldStringToDataArray(subs[row] + ";", subPieces);
            // The appended ";" keeps a trailing piece of text that lacks its
            // separator; a proper list cell then ends in one empty piece.
            for (std::size_t k = 0; k < mainPieces.size(); ++k)
            {
                // The pairs follow the main categories: a missing sub-category becomes empty, and
                // surplus sub-categories are ignored.
                Instrument instrument(mainPieces[k], k < subPieces.size() ? subPieces[k] : std::string());
                // Drops the empty piece produced by the added separator. A main category without a
                // sub-category is kept.
                if (instrument.GetMainCategory().empty() && instrument.GetSubCategory().empty())
                    continue;
                // Searches the fixed entries too, so a pair known from both sources appears once
                // and keeps its place in the fixed part.
                if (std::find(instruments.begin(), instruments.end(), instrument) == instruments.end())
                    instruments.push_back(instrument);
            }
        }
    }
    catch (const Poco::Exception&)
    {
        // The fixed list still stands.
    }
}

Poco::UUID SoundDatabase::FindMultiSampleMatchingNameInBanks(const std::string& name,
                                                             const std::set<std::string>& collections,
                                                             bool& unique) const
{
    // The order of the bindings must follow the question marks in the SQL: the name first, then
    // the collections. With two collections the condition reads "Name = ? AND Collection IN
    // (?,?)". With none, nothing matches and the null UUID is returned.
    SQLiteSession::Bindings bindings = BindText(name);
    for (const std::string& collection : collections)
        bindings.push_back(Poco::Data::Keywords::bind(collection));
    std::vector<std::string> texts;
    // Two rows are enough to tell whether the match is unique.
    mSession->ExecuteInto("SELECT UUID FROM " + mTableIdentifier + " WHERE Name = ? AND Collection IN (" +
                              Placeholders(collections.size()) + ") LIMIT 2",
                          bindings, texts);
    // Without a match unique keeps the value the caller gave it, so the returned UUID has to be
    // tested first.
    if (texts.empty())
        return Poco::UUID::null();
    // With two rows the first is still returned. The query sets no order, so which of them comes
    // first is not fixed.
    unique = texts.size() == 1;
    return SQLiteUtil::FieldStringToUUID(texts.front());
}

void SoundDatabase::GetBankMultiSampleUuidNameList(
    const std::set<std::string>& collections, std::vector<std::pair<Poco::UUID, std::string>>& list) const
{
    std::string sql = "SELECT UUID, Name FROM " + mTableIdentifier + " WHERE DataType=2";
    SQLiteSession::Bindings bindings;
    // Here an empty set means every collection, unlike in FindMultiSampleMatchingNameInBanks, so
    // the condition is added only when there is something to list.
    if (!collections.empty())
    {
        sql += " AND Collection IN (" + Placeholders(collections.size()) + ")";
        for (const std::string& collection : collections)
            bindings.push_back(Poco::Data::Keywords::bind(collection));
    }
    std::vector<std::string> uuids;
    std::vector<std::string> names;
    {
        SQLiteSession::Guard guard = mSession->Lock();
        Poco::Data::Statement statement(*mSession->GetPocoSession());
        statement << sql;
        // Added one at a time because their number is known only at run time. They take the
        // placeholders in sequence, which is the set's own order.
        for (const auto& binding : bindings)
            statement.addBind(binding);
        statement, Poco::Data::Keywords::into(uuids), Poco::Data::Keywords::into(names);
        statement.execute();
    }
    // The pairs are appended to the caller's list, and the UUIDs are parsed after the lock has
    // been released.
    for (std::size_t i = 0; i < uuids.size() && i < names.size(); ++i)
        list.emplace_back(SQLiteUtil::FieldStringToUUID(uuids[i]), names[i]);
}

// Packs the three numbers into one 32-bit value and looks up the row that holds it. For 1, 2 and 3
// that is 16777216 + 131072 + 3 = 16908291, or 0x01020003.
int64_t SoundDatabase::GetIdWithBankAndProgram(int a, int b, int c) const
{
    // The sum is done in unsigned arithmetic, where overflow is defined: 128 as the first number
    // gives 0x80000000, which is then bound as -2147483648. A third number of 65536 or more would
    // carry into the second.
    const uint32_t bits = static_cast<uint32_t>(a) * (1u << 24) + static_cast<uint32_t>(b) * (1u << 16) +
                          static_cast<uint32_t>(c);
    return mSession->WithCachedStatement(
        "SELECT rowid FROM " + mTableIdentifier + " WHERE IsInProgramBank=1 AND BankAndProgram=?",
        [&](sqlite3_stmt* statement)
        {
            // Bound as a signed 32-bit integer with the same bits.
            sqlite3_bind_int(statement, 1, static_cast<int32_t>(bits));
            // 0 tells the caller that no row matched, in line with a record id of 0 meaning that
            // there is no row yet.
            if (!mSession->Step(statement))
                return int64_t{0};
            // Read before the next Step, which moves the statement off this row.
            const int64_t id = sqlite3_column_int64(statement, 0);
            // A second row makes the answer ambiguous, so the lookup throws instead of picking
            // one.
            if (mSession->Step(statement))
                throw Poco::Data::ExtractException("value already extracted");
            return id;
        });
}

} // namespace Quorvane

namespace Poco::Data
{

// Poco advances its position by this number after each record, so it must equal the number of
// handlers that the three functions below run through.
std::size_t TypeHandler<TavuProtocolMessage::SoundDatabase::Record>::size()
{
    return Quorvane::SoundDatabase::NumColumns;
}

void TypeHandler<TavuProtocolMessage::SoundDatabase::Record>::bind(std::size_t pos, const Record& record,
                                                                   AbstractBinder::Ptr binder,
                                                                   AbstractBinder::Direction direction)
{
    Quorvane::SoundDatabase::RecordTypeHandler::bind(pos, record, binder, direction);
}

void TypeHandler<TavuProtocolMessage::SoundDatabase::Record>::prepare(std::size_t pos, const Record& record,
                                                                      AbstractPreparator::Ptr preparator)
{
    Quorvane::SoundDatabase::RecordTypeHandler::prepare(pos, record, preparator);
}

void TypeHandler<TavuProtocolMessage::SoundDatabase::Record>::extract(std::size_t pos, Record& record,
                                                                      const Record& defaultRecord,
                                                                      AbstractExtractor::Ptr extractor)
{
    Quorvane::SoundDatabase::RecordTypeHandler::extract(pos, record, defaultRecord, extractor);
}

} // namespace Poco::Data
