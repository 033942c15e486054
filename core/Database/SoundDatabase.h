#pragma once

#include "Database/SQLiteDatabase.h"
#include "Database/SoundDatabase.pb.h"

#include <Poco/Data/AbstractBinder.h>
#include <Poco/Data/AbstractExtractor.h>
#include <Poco/Data/AbstractPreparator.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/UUID.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Quorvane
{

// The table "SoundDatabase": one row per stored sound.
class SoundDatabase : public SQLiteDatabase
{
  public:
    using DataType = TavuProtocolMessage::SoundDatabase::DataType;
    static constexpr int NumColumns = 26;

    class Instrument
    {
      public:
        Instrument() = default;
        Instrument(std::string mainCategory, std::string subCategory)
            : mMainCategory(std::move(mainCategory)), mSubCategory(std::move(subCategory))
        {
        }
        bool operator==(const Instrument& other) const
        {
            return mMainCategory == other.mMainCategory && mSubCategory == other.mSubCategory;
        }
        const std::string& GetMainCategory() const { return mMainCategory; }
        const std::string& GetSubCategory() const { return mSubCategory; }
        void AddToRecord(Record& record) const;

      private:
        std::string mMainCategory;
        std::string mSubCategory;
    };

    // Converts one column of SQL to one field of a record and back.
    class ColumnTypeHandler
    {
      public:
        virtual ~ColumnTypeHandler() = default;
        virtual void bind(std::size_t pos, const Record& record, Poco::Data::AbstractBinder::Ptr binder,
                          Poco::Data::AbstractBinder::Direction direction) const = 0;
        virtual void prepare(std::size_t pos, const Record& record,
                             Poco::Data::AbstractPreparator::Ptr preparator) const = 0;
        virtual void extract(std::size_t pos, Record& record,
                             Poco::Data::AbstractExtractor::Ptr extractor) const = 0;
        virtual Poco::Dynamic::Var GetVar(const Record& record) const = 0;
        virtual void SetVar(Record& record, const Poco::Dynamic::Var& value) const = 0;
        virtual void CopyValue(const Record& source, Record& destination) const = 0;
        // The column of the statement's current row; NULL gives the type's default.
        virtual void ReadColumn(sqlite3_stmt* statement, int column, Record& record) const = 0;
    };

    // A whole row of all columns, in column order, into the record (cleared first).
    static void ReadRow(sqlite3_stmt* statement, Record& record);
    // As record.Clear(), except that the info stays, emptied, with the storage
    // of its strings and lists for the next row read into the record (Clear()
    // deletes it). For a record whose next read sets the info in any case.
    static void ClearKeepingInfo(Record& record);

    // Moves a whole record, one column handler per position.
    class RecordTypeHandler
    {
      public:
        static void bind(std::size_t pos, const Record& record, Poco::Data::AbstractBinder::Ptr binder,
                         Poco::Data::AbstractBinder::Direction direction);
        static void prepare(std::size_t pos, const Record& record,
                            Poco::Data::AbstractPreparator::Ptr preparator);
        static void extract(std::size_t pos, Record& record, const Record& defaultRecord,
                            Poco::Data::AbstractExtractor::Ptr extractor);
    };

    static const ColumnDescriptor Columns[NumColumns];
    static const std::vector<IndexDescriptor>& IndexDescriptors();
    static const std::array<std::unique_ptr<ColumnTypeHandler>, NumColumns>& ColumnTypeHandlers();

    static const char* const DataTypeNames[9];
    static const char* const GenrePresets[27];
    static const char* const InstrumentMainCategories[11];
    static const char* const TagPresets[12];
    static const std::vector<Instrument>& InstrumentPresets();
    static const uint32_t ColorPresets[16];
    static const char* const ColorPresetNames[16];
    static std::string GetColorPresetName(uint32_t ahsv);

    explicit SoundDatabase(const std::string& tableName);
    ~SoundDatabase() override;

    int GetNumColumns() const override { return NumColumns; }
    const ColumnDescriptor* GetColumnDescriptor(int index) const override;
    int GetNumIndices() const override;
    const IndexDescriptor* GetIndexDescriptor(int index) const override;

    using SQLiteDatabase::UpdateRecords;
    // Sets the given columns of every row to the record's values; column
    // numbers outside the table are ignored.
    void UpdateRecords(const RowSet& rows, const std::set<int>& columns, const Record& record);

    Poco::UUID GetUUID(int64_t rowId) const;
    void GetUUIDs(const RowSet& rows, std::vector<Poco::UUID>& uuids) const;
    bool ReadRecordWithUUID(const Poco::UUID& uuid, Record& record) const;
    void GetSingleFieldWithUUID(const Poco::UUID& uuid, int column, int64_t& out) const;
    void GetSingleFieldWithUUID(const Poco::UUID& uuid, int column, std::string& out) const;
    // Rows whose UUID text starts exactly (case matters) with the Base64 text
    // of the UUID's first 3 * (n / 3) bytes.
    void GetIdsLikePartialUUID(RowSet& rows, const Poco::UUID& uuid, int n) const;
    void GetIdsMatchingDataTypes(const std::vector<DataType>& types, RowSet& rows) const;
    void GetUuidsMatchingDataType(DataType type, std::set<Poco::UUID>& uuids) const;
    void GetCollectionNames(const std::vector<DataType>& types, std::vector<std::string>& names) const;
    void GetInstruments(DataType type, std::vector<Instrument>& instruments, int& builtInCount) const;
    Poco::UUID FindMultiSampleMatchingNameInBanks(const std::string& name,
                                                  const std::set<std::string>& collections,
                                                  bool& unique) const;
    void GetBankMultiSampleUuidNameList(const std::set<std::string>& collections,
                                        std::vector<std::pair<Poco::UUID, std::string>>& list) const;
    int64_t GetIdWithBankAndProgram(int a, int b, int c) const;

  private:
    static std::string TypeList(const std::vector<DataType>& types);
};

} // namespace Quorvane
