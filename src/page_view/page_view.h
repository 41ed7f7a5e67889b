#pragma once

#include <QString>

// Where the theory viewer shows its pages.
class PageView {
  public:
    virtual ~PageView() = default;
    // Shows the page of a local file, given by its full path.
    virtual void navigate(const QString& path) = 0;
};
