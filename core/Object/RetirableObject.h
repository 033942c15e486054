#pragma once

namespace Quorvane
{
class Object;

// An object that a reader on another thread may still be writing when it
// leaves the tree (a value target published to a MIDI or sub-rate handler).
// Its deleter offers it to the registered keepers first; a keeper that knows
// of such a reader keeps it until none runs.
class RetirableObject
{
  public:
    virtual ~RetirableObject() = default;

    // The thread that took `object` out of the tree (it has no parent any
    // more): deletes it here, or leaves it with a keeper that deletes it
    // later. Neither allocates nor waits for long.
    static void Delete(RetirableObject* object);
    // The thread that took `object` out of the tree, when another deletes
    // it later: stops now what the destructor would stop at once.
    static void Quiet(RetirableObject* object)
    {
        tQuietingForLaterDeletion = true;
        object->QuietBeforeDeletion();
        tQuietingForLaterDeletion = false;
    }
    // True inside Quiet: what may wait (a meter's timer) is left to the
    // deleting thread.
    static bool IsQuietingForLaterDeletion() { return tQuietingForLaterDeletion; }

  private:
    static inline thread_local bool tQuietingForLaterDeletion = false;

  protected:
    // Before it is offered: what the destructor would stop at once (voices,
    // slots, cost), so that a kept object is already quiet.
    virtual void QuietBeforeDeletion() {}
};

class RetiredObjectKeeper
{
  public:
    static constexpr int kMaxKeepers = 4;

    // The deleting thread: true when the keeper took `retired` (which is
    // `object`) and deletes it later itself.
    virtual bool KeepRetiredObject(RetirableObject* retired, Object* object) = 0;

    // False when kMaxKeepers are registered already.
    static bool Register(RetiredObjectKeeper* keeper);
    // Returns once no deleter is asking the keeper any more.
    static void Unregister(RetiredObjectKeeper* keeper);

  protected:
    ~RetiredObjectKeeper() = default;
};
} // namespace Quorvane
