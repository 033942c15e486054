/*
 * Looks up control change defaults in a table built at compile time, so a lookup works at any
 * point of startup or shutdown.
 */
#include "MIDI/ControlChangeDescriptorTable.h"

namespace Quorvane
{

namespace
{
constexpr std::array<ControlChangeDescriptorTable::Descriptor, 128> MakeTable()
{
    std::array<ControlChangeDescriptorTable::Descriptor, 128> table{};
    table[7] = {127, 16384, 16384};  // volume
    // In Q14, 16384 is 1.0, so the middle value 64 becomes 8192 (0.5) unipolar and 0 bipolar.
    table[10] = {64, 8192, 0};       // pan
    table[11] = {127, 16384, 16384}; // expression
    table[16] = {64, 0, 0};
    return table;
}

constexpr std::array<ControlChangeDescriptorTable::Descriptor, 128> kTable = MakeTable();
constexpr ControlChangeDescriptorTable::Descriptor kZero{};
} // namespace

const ControlChangeDescriptorTable::Descriptor& ControlChangeDescriptorTable::GetDescriptor(int number) const
{
    return GetDefault(number);
}

const ControlChangeDescriptorTable::Descriptor& ControlChangeDescriptorTable::GetDefault(int number)
{
    return number >= 0 && number < 128 ? kTable[static_cast<std::size_t>(number)] : kZero;
}

} // namespace Quorvane
