#pragma once

#include <QSet>
#include <cstdint>
#include <vector>

namespace velora::store::detail {

// What one or more commits did, per class index: rows inserted or changed (fields, links or
// list contents) and rows deleted.
struct Changes {
    struct Class {
        QSet<std::int64_t> touched;
        QSet<std::int64_t> deleted;
    };
    std::vector<Class> classes;

    void touch(int cls, std::int64_t row) { at(cls).touched.insert(row); }
    void remove(int cls, std::int64_t row) { at(cls).deleted.insert(row); }
    bool affects(int cls) const
    {
        return size_t(cls) < classes.size() && !(classes[size_t(cls)].touched.isEmpty() && classes[size_t(cls)].deleted.isEmpty());
    }
    bool isEmpty() const
    {
        for (size_t i = 0; i < classes.size(); ++i)
            if (affects(int(i)))
                return false;
        return true;
    }
    void merge(const Changes& other)
    {
        for (size_t i = 0; i < other.classes.size(); ++i) {
            at(int(i)).touched.unite(other.classes[i].touched);
            at(int(i)).deleted.unite(other.classes[i].deleted);
        }
    }

private:
    Class& at(int cls)
    {
        if (classes.size() <= size_t(cls))
            classes.resize(size_t(cls) + 1);
        return classes[size_t(cls)];
    }
};

} // namespace velora::store::detail
