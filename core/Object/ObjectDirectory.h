#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Object/Object.h"

namespace Quorvane
{

// Finds objects again by full path. Undo actions keep paths, never pointers,
// and resolve them here each time they run.
class ObjectDirectory
{
  public:
    virtual ~ObjectDirectory() = default;
    virtual boost::intrusive_ptr<Object> GetObjectFromDirectory(const std::string& path) = 0;

    // The engine's directory (the object server's root); null until set.
    static void SetEngineDirectory(ObjectDirectory* directory);
    static ObjectDirectory* GetEngineDirectory();
    // Resolves through the engine's directory; empty without one.
    static boost::intrusive_ptr<Object> Resolve(const std::string& path);
};

// A directory over one root object whose name is empty, so that full paths
// such as "|System Preferences|Global Channel" resolve from it. Every object
// found is published from then on.
class RootObjectDirectory : public ObjectDirectory
{
  public:
    explicit RootObjectDirectory(Object* root) : mRoot(root) {}
    boost::intrusive_ptr<Object> GetObjectFromDirectory(const std::string& path) override;
    Object* GetRoot() const { return mRoot; }

  private:
    Object* mRoot;
};

} // namespace Quorvane
