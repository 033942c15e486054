#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Quorvane
{
// A mini display of a panel mode: bound to objects like an LED, it can bind
// again and send its content again.
class MiniLCDBase
{
  public:
    explicit MiniLCDBase(int id) : mId(id) {}
    virtual ~MiniLCDBase() = default;
    MiniLCDBase(const MiniLCDBase&) = delete;
    MiniLCDBase& operator=(const MiniLCDBase&) = delete;

    int GetId() const { return mId; }
    virtual bool SetCurrentState(const std::string& /*state*/, bool /*force*/) { return false; }
    virtual void ResetConnection() = 0;
    virtual void ResendLcdCommand() = 0;

  private:
    int mId;
};

// The registry of a panel mode's mini displays; no mode of this system has one.
class MiniLCDKeeperBase
{
  public:
    MiniLCDKeeperBase();
    virtual ~MiniLCDKeeperBase();
    MiniLCDKeeperBase(const MiniLCDKeeperBase&) = delete;
    MiniLCDKeeperBase& operator=(const MiniLCDKeeperBase&) = delete;

    // Registered and owned only when id is its own id.
    MiniLCDBase* AddMiniLCD(int id, MiniLCDBase* lcd);
    MiniLCDBase* GetMiniLCD(int id) const;
    bool SetLCDCurrentState(int id, const std::string& state);
    void ResendMiniLcdStatus();
    void ResetMiniLcdParamConnection();

  private:
    std::map<int, std::unique_ptr<MiniLCDBase>> mMiniLCDs;
    std::vector<int> mMiniLCDOrder;
};
} // namespace Quorvane
