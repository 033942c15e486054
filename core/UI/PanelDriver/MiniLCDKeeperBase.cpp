#include "UI/PanelDriver/MiniLCDKeeperBase.h"

namespace Quorvane
{
MiniLCDKeeperBase::MiniLCDKeeperBase() = default;

MiniLCDKeeperBase::~MiniLCDKeeperBase() = default;

MiniLCDBase* MiniLCDKeeperBase::AddMiniLCD(int id, MiniLCDBase* lcd)
{
    if (lcd == nullptr || lcd->GetId() != id)
        return lcd;
    mMiniLCDOrder.push_back(id);
    if (mMiniLCDs.count(id) != 0)
        delete lcd;
    else
        mMiniLCDs.emplace(id, std::unique_ptr<MiniLCDBase>(lcd));
    return lcd;
}

MiniLCDBase* MiniLCDKeeperBase::GetMiniLCD(int id) const
{
    auto it = mMiniLCDs.find(id);
    return it != mMiniLCDs.end() ? it->second.get() : nullptr;
}

bool MiniLCDKeeperBase::SetLCDCurrentState(int id, const std::string& state)
{
    MiniLCDBase* lcd = GetMiniLCD(id);
    if (lcd == nullptr)
        return false;
    lcd->SetCurrentState(state, false);
    return true;
}

void MiniLCDKeeperBase::ResendMiniLcdStatus()
{
    for (int id : mMiniLCDOrder)
        if (MiniLCDBase* lcd = GetMiniLCD(id))
            lcd->ResendLcdCommand();
}

void MiniLCDKeeperBase::ResetMiniLcdParamConnection()
{
    for (int id : mMiniLCDOrder)
        if (MiniLCDBase* lcd = GetMiniLCD(id))
            lcd->ResetConnection();
}
} // namespace Quorvane
