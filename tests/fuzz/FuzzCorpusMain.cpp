// Runs a fuzz target without libFuzzer: over every file of its seed corpus, and over variations of each made from a
// fixed seed (truncations, flipped bytes, spliced runs), so a plain build exercises the same paths on every run.
// Usage: <target> <corpus folder>

#include "FuzzTarget.h"
#include "TestMain.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace {

void run(const QByteArray& bytes)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

} // namespace

int main(int argc, char** argv)
{
    quill::test::IsolatedEnvironment environment;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir corpus(QString::fromLocal8Bit(argv[1]));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[1]);
        return 2;
    }
    QRandomGenerator random(0x5eed);
    constexpr int variations = 200;
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return 2;
        const QByteArray seed = file.readAll();
        run(seed);
        run(QByteArray());
        for (int i = 0; i < variations; ++i) {
            QByteArray bytes = seed;
            switch (random.bounded(3)) {
            case 0: // truncated
                bytes.truncate(qsizetype(random.bounded(qint64(bytes.size()) + 1)));
                break;
            case 1: // a few bytes replaced
                for (int n = 1 + int(random.bounded(8)); n > 0 && !bytes.isEmpty(); --n)
                    bytes[qsizetype(random.bounded(qint64(bytes.size())))] = char(random.bounded(256));
                break;
            default: { // a run of the seed copied over another place
                if (bytes.size() < 2)
                    break;
                const qsizetype from = qsizetype(random.bounded(qint64(bytes.size())));
                const qsizetype to = qsizetype(random.bounded(qint64(bytes.size())));
                const qsizetype length = qsizetype(random.bounded(qint64(bytes.size() - from)) + 1);
                bytes.replace(to, length, bytes.mid(from, length));
                break;
            }
            }
            run(bytes);
        }
        std::printf("%s: seed and %d variations\n", qPrintable(name), variations);
    }
    return 0;
}
