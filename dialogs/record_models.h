// ContactsModel and CallLogModel: the address book and the call log as Qt table models over
// the store, read once per change and shared by every view of them (the main window's contact
// list and number-box drop-down, the contacts and call-log dialogs).
//
//   contact.txt ──▶ ContactsModel: Name | Number, in file order
//   callLog.txt, callCost.txt ──▶ CallLogModel: Number | Time | Duration | Cost, newest first
//
// Reload reads the files again and resets the model; whoever changes a file reloads the model
// that shows it. The views reach the records only through Contacts, Record and rowCount, so the
// way the records are read and kept may change behind them.
//
// Threads: the user-interface thread. Ownership: Qt's parent-child rule; the views borrow.
#pragma once

#include <QAbstractTableModel>
#include <filesystem>
#include <string>
#include <vector>

#include "store/record_formats.h"

class ContactsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ContactsModel(std::filesystem::path folder, QObject* parent = nullptr);

  void Reload();
  const std::vector<contactEntry>& Contacts() const { return contacts_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::filesystem::path folder_;
  std::vector<contactEntry> contacts_;
};

class CallLogModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CallLogModel(std::filesystem::path folder, QObject* parent = nullptr);

  void Reload();
  // The record shown in row (newest first); row must be below rowCount.
  const CallLogEntry& Record(int row) const { return rows_[static_cast<size_t>(row)].record; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    CallLogEntry record;
    std::string cost;  // empty where it is not known
  };
  std::filesystem::path folder_;
  std::vector<Row> rows_;
};
