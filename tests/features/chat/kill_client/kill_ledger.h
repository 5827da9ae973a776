#pragma once

#include <QFile>
#include <QSet>

namespace ravolin::test {

// The kill test's own record of the messages whose send the app accepted: the number of
// each, one a line, appended by the client as soon as sendMessage returns and before it
// sends the next. It lies outside the app's folders, so that nothing the app does to its
// store can hide a message from the count: each number here must reach the server.
class KillLedger {
public:
    explicit KillLedger(QString path) : m_path(std::move(path)) {}

    QSet<int> accepted() const {
        QSet<int> numbers;
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly)) {
            return numbers;
        }
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            // A line cut short by a kill has no end: its number was not yet recorded.
            if (!line.endsWith('\n')) {
                break;
            }
            numbers.insert(line.trimmed().toInt());
        }
        return numbers;
    }

    // Unbuffered: once write returns the line is the kernel's, which a SIGKILL of this
    // process does not undo.
    bool record(int number) {
        if (!m_file.isOpen()) {
            m_file.setFileName(m_path);
            if (!m_file.open(QIODevice::Append | QIODevice::Unbuffered)) {
                return false;
            }
        }
        const QByteArray line = QByteArray::number(number) + '\n';
        return m_file.write(line) == line.size() && m_file.flush();
    }

private:
    QString m_path;
    QFile m_file;
};

} // namespace ravolin::test
