#pragma once

#include <QSet>
#include <compare>
#include <cstdint>
#include <map>
#include <vector>

namespace velora::store::detail {

// One step from an object to the objects it reads: a link or list of `owner` (property
// `property`), or, with `inverse`, that list read back from its targets.
struct Edge {
    int owner = -1;
    int property = -1;
    bool inverse = false;

    Edge reversed() const { return {owner, property, !inverse}; }
    auto operator<=>(const Edge&) const = default;
};

// What one or more commits did, per class index: rows inserted or changed, rows changed only
// in what one list holds or in which owners list them (`through` that step), and rows deleted.
struct Changes {
    struct Class {
        QSet<std::int64_t> touched;
        std::map<Edge, QSet<std::int64_t>> through;
        QSet<std::int64_t> deleted;
    };
    std::vector<Class> classes;

    void touch(int cls, std::int64_t row) { at(cls).touched.insert(row); }
    void touch(int cls, std::int64_t row, Edge edge) { at(cls).through[edge].insert(row); }
    void remove(int cls, std::int64_t row) { at(cls).deleted.insert(row); }
    bool affects(int cls) const
    {
        if (size_t(cls) >= classes.size())
            return false;
        const Class& changed = classes[size_t(cls)];
        return !(changed.touched.isEmpty() && changed.through.empty() && changed.deleted.isEmpty());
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
            Class& into = at(int(i));
            into.touched.unite(other.classes[i].touched);
            for (const auto& [edge, rows] : other.classes[i].through)
                into.through[edge].unite(rows);
            into.deleted.unite(other.classes[i].deleted);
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
