// ContactsModel and CallLogModel: the address book and the call log as Qt table models over
// the store, read once per change and shared by every view of them (the main window's contact
// list and number-box drop-down, the contacts and call-log dialogs).
//
//   contact.txt ──▶ ContactsModel: Name | Number, in file order
//   callLog.txt, callCost.txt ──▶ CallLogModel: Number | Time | Duration | Cost, newest first
//                                      └──▶ RecentNumbersModel: the newest distinct numbers
//
// CallLogModel holds the log as a CallLogTable (call_log_table.h), read in blocks and kept as
// its shown texts, so half a million records cost some 20 MB; rows are made into texts only as
// a view asks for them.
// Reload reads the files again and resets the model; whoever changes a file reloads the model
// that shows it. A file that cannot be read (or is refused for its size) shows as empty, and
// Refusal tells why; Refused carries each new reason once, not again on every reading. The views
// reach the records only through Contacts, Record and rowCount, so the way the records are read and
// kept may change behind them.
//
// Threads: the user-interface thread. Ownership: Qt's parent-child rule; the views borrow.
#pragma once

#include <QAbstractListModel>
#include <QAbstractTableModel>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "store/call_log_table.h"
#include "store/record_formats.h"

class ContactsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ContactsModel(std::filesystem::path folder, QObject* parent = nullptr);

  void Reload();
  const std::vector<contactEntry>& Contacts() const { return contacts_; }
  // Why the address book could not be read at the last Reload; empty when it could.
  const std::string& Refusal() const { return refusal_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void Refused(const QString& message);

 private:
  std::filesystem::path folder_;
  std::vector<contactEntry> contacts_;
  std::string refusal_;
};

class CallLogModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CallLogModel(std::filesystem::path folder, QObject* parent = nullptr);

  // Reads the call log and its costs again; files unchanged since the last reading (the same
  // file, size and modification time) are not read again, and the model stays as it is.
  void Reload();
  // Why the call log or its costs could not be read at the last Reload; empty when they could.
  const std::string& Refusal() const { return refusal_; }
  // The record shown in row (newest first); row must be below rowCount.
  CallLogEntry Record(int row) const;
  // The numbers of the newest records, each once, newest first, at most `most` of them.
  std::vector<std::string> NewestNumbers(size_t most) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  void Refused(const QString& message);

 private:
  size_t FileIndex(int row) const { return table_.Size() - 1 - static_cast<size_t>(row); }

  std::filesystem::path folder_;
  CallLogTable table_;
  std::map<std::string, std::string> costs_;  // by CallCostKey
  std::string refusal_;
  // What the last reading saw of the log and of the costs (device, inode, size, time in ns);
  // empty before the first.
  std::vector<int64_t> seen_;
};

// The numbers a number box offers: the newest kRecentNumbers distinct numbers of the call log,
// newest first, following every new reading of the log.
inline constexpr size_t kRecentNumbers = 100;

class RecentNumbersModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit RecentNumbersModel(const CallLogModel& calls, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void Refill();

  const CallLogModel& calls_;
  std::vector<std::string> numbers_;
};
