#pragma once

// A fuzz target: one reader of outside data fed arbitrary bytes. Nothing may crash, hang or grow without bound;
// what the reader makes of the bytes does not matter. Each target defines LLVMFuzzerTestOneInput; a fuzz build
// (scripts/fuzz) makes a libFuzzer program of it, and every build runs it over its committed seed corpus
// (FuzzCorpusMain.cpp).

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quill::fuzz {

inline QByteArray input(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// Takes plain values off the front of the input, for targets that build a sequence of calls from it. Past the
// end every value reads as 0.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool atEnd() const { return m_size == 0; }

    template <typename T>
    T take()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        const size_t length = sizeof value < m_size ? sizeof value : m_size;
        if (length > 0)
            std::memcpy(&value, m_data, length);
        m_data += length;
        m_size -= length;
        return value;
    }

    // Up to `length` bytes.
    QByteArray bytes(size_t length)
    {
        length = length < m_size ? length : m_size;
        const QByteArray taken = input(m_data, length);
        m_data += length;
        m_size -= length;
        return taken;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// A folder of this process's own for the files a target writes, removed at exit.
QString scratchFolder();
// Writes `bytes` to `path`, making its folder.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace quill::fuzz
