/*
 * Shared ground for the data tests: short builders for entities, printers for failure messages, a
 * recorder for streamed values and a fixture with a storage service. The builders take the few
 * values a test cares about and fill in the rest with constants, so equal arguments build entities
 * with equal contents. DataTest offers two ways to write: write() goes straight to the store on
 * the calling thread, while job() queues work on the service and waits for it.
 */
#pragma once

#include "data/Storage/RealmStorageService.h"
#include "data/Storage/StoreConfiguration.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/Image.h"
#include "Model/Package.h"
#include "Model/Section.h"
#include "Model/Slot.h"
#include "Model/Wallpaper.h"
#include "support/TestSupport.h"

#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <mutex>
#include <vector>

// Readable failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so the overloads have to sit in the
// namespace of the type they print: Qt's here, velora for the entities.
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '(' << texts.join(QStringLiteral(", ")).toStdString() << ')';
}
QT_END_NAMESPACE

namespace velora {
// The like has three states, and an unset one must not read as false in a failure message.
inline void PrintTo(const Image& entity, std::ostream* out)
{
    *out << "Image " << entity.id().toStdString() << " with " << entity.urls().size() << " sizes, liked "
         << (entity.liked() ? (*entity.liked() ? "true" : "false") : "unset");
}
inline void PrintTo(const Difference& difference, std::ostream* out)
{
    const auto list = [out](const char* name, const std::vector<qsizetype>& positions) {
        *out << name << " [";
        for (const qsizetype position : positions)
            *out << ' ' << position;
        *out << " ] ";
    };
    list("created", difference.created);
    list("removed", difference.removed);
    list("updated", difference.updated);
}
} // namespace velora

namespace velora::test {

// One small size and constant colours; the like stays unset unless given, which is distinct from
// false.
inline Image image(const QString& id, std::optional<bool> liked = std::nullopt)
{
    return Image(id, {{Image::Kind::small, QUrl(QStringLiteral("https://cdn.example/%1/s.jpg").arg(id))}},
                 Image::Palette{QStringLiteral("#111111"), QStringLiteral("#eeeeee")}, std::nullopt, std::nullopt,
                 std::nullopt, {}, liked);
}

inline PreviewSegment segment(const QString& id, SegmentType type = SegmentType::collection, const QString& title = QStringLiteral("title"))
{
    return PreviewSegment(id, title, std::nullopt, type);
}

inline Section section(const QString& id, std::optional<qint64> order, std::vector<PreviewSegment> segments = {})
{
    return Section(id, Section::Style::grid, std::nullopt, std::nullopt, order, std::nullopt, std::move(segments));
}

inline Collection collection(const QString& id, std::vector<Image> images)
{
    return Collection(segment(id, SegmentType::collection), std::move(images));
}

// Counts seconds from a constant base. The value is widened to 64 bits before the multiplication,
// as 1'700'000'001 * 1'000'000 for at(1) doesn't fit in 32.
inline Date at(int second)
{
    return Date::fromMicroseconds(std::int64_t(1'700'000'000 + second) * 1'000'000);
}

inline PackageSegment packageSegment(const QString& id)
{
    return PackageSegment(segment(id), at(0), at(1));
}

// The wallpaper segment is a placeholder that the constructor needs. A slot read back from the
// store gets its wallpaper from the stored links instead, as MapperTest shows.
inline Slot slot(const QString& id, bool isMain = false, std::optional<QUrl> original = std::nullopt)
{
    return Slot(id, WallpaperSegment(image(QStringLiteral("unused")), packageSegment(QStringLiteral("unused"))), original,
                isMain, false, true, at(2), at(3));
}

// `order` becomes two dates, at(order) and at(100 + order), so a greater order means later dates
// and tests can set a sort order with small integers.
inline Wallpaper wallpaper(const QString& id, int order, std::vector<Slot> displays = {})
{
    return Wallpaper(WallpaperSegment(image(id), packageSegment(QStringLiteral("unused")), at(4), at(order), at(100 + order)),
                     std::move(displays));
}

inline Package package(const QString& id, std::vector<Wallpaper> wallpapers)
{
    return Package(packageSegment(id), std::move(wallpapers));
}

// Keeps the order of the entities, so comparing the result with a list checks the order as well as
// the content.
template <class E>
QStringList ids(const std::vector<E>& entities)
{
    QStringList list;
    for (const E& entity : entities)
        list << entity.id();
    return list;
}

// Values a stream delivers on other threads.
template <class T>
class Recorder {
public:
    void operator()(const T& value)
    {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    // Returns a copy made under the lock, so a test can walk through it while the stream goes on
    // delivering.
    std::vector<T> values() const
    {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t size() const
    {
        std::lock_guard lock(mutex_);
        return values_.size();
    }

private:
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<T> values_;
};

// A storage service over a store in temporary XDG folders.
class DataTest : public ::testing::Test {
protected:
    // Writes on the calling thread, outside the service's write jobs.
    template <class Body>
    void write(Body&& body)
    {
        // Nothing to wait for here: the body has run when this returns. Work pushed through the
        // service needs settle().
        openStore()->write(std::forward<Body>(body));
    }

    // Runs `block` as one write job and waits until it has committed.
    void job(const std::function<void()>& block)
    {
        // perform() returns a pair whose second part starts the job when a value is pushed into
        // it. The bool is merely the trigger, and the block ignores it.
        service->perform<bool>([block](const bool&) { block(); }).second.onNext(true);
        settle();
    }

    // Waits until every write job pushed so far has committed: jobs run in push order.
    void settle()
    {
        // Shared with the job rather than kept on the stack, because the job may still run after a
        // timed-out wait has left this function.
        auto done = std::make_shared<std::atomic<bool>>(false);
        service->perform<bool>([done](const bool&) { *done = true; }).second.onNext(true);
        ASSERT_TRUE(waitUntil([&] { return done->load(); }));
    }

    // Comes before `service`, so the temporary folders exist when the service is built and outlive
    // it.
    TemporaryXdgDirs dirs;
    std::shared_ptr<RealmStorageService> service = std::make_shared<RealmStorageService>();
};

} // namespace velora::test
