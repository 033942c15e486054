// The board tables as after boot. The panel module sorts and updates them
// in place, so every test (and fuzz input) starts from this copy.
#pragma once

#include <cstring>
#include <vector>

#include "hbx_board_tables.h"

namespace Quorvane::KernelTest {

struct TableSnapshot {
    void* table;
    size_t size;
    std::vector<unsigned char> bytes;
};

inline std::vector<TableSnapshot>& Snapshots()
{
    static std::vector<TableSnapshot> snapshots = [] {
        std::vector<TableSnapshot> all;
        auto add = [&all](void* table, size_t size) {
            auto* bytes = static_cast<unsigned char*>(table);
            all.push_back({table, size, std::vector<unsigned char>(bytes, bytes + size)});
        };
        add(panel_channels_q201b, sizeof(panel_channels_q201b));
        add(panel_channels_q202b, sizeof(panel_channels_q202b));
        add(panel_channels_q203b, sizeof(panel_channels_q203b));
        add(panel_channels_w_series, sizeof(panel_channels_w_series));
        add(panel_channels_jex_combo, sizeof(panel_channels_jex_combo));
        add(panel_channels_tinsa, sizeof(panel_channels_tinsa));
        add(panel_channels_plinth, sizeof(panel_channels_plinth));
        return all;
    }();
    return snapshots;
}

inline void RestoreBoardTables()
{
    for (auto& snapshot : Snapshots())
        std::memcpy(snapshot.table, snapshot.bytes.data(), snapshot.size);
}

}  // namespace Quorvane::KernelTest
