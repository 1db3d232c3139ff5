#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace velora::test {

// A named pipe standing for a file at `path`: whoever opens it to read is held there, reading,
// until release() sends `contents`, so a test knows when the file is being read and chooses what
// happens meanwhile. Gone with this, the path removed.
class PipedFile {
public:
    PipedFile(const QString& path, QByteArray contents);
    ~PipedFile();
    PipedFile(const PipedFile&) = delete;
    PipedFile& operator=(const PipedFile&) = delete;

    bool isMade() const { return made_; }
    // A reader has it open.
    bool isOpened() const { return opened_; }
    void release();

private:
    void feed(const QByteArray& path, const QByteArray& contents);

    QString path_;
    bool made_ = false;
    std::atomic<bool> opened_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    bool stopping_ = false;
    std::thread feeder_;
};

} // namespace velora::test
