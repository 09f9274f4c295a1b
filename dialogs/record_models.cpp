#include "dialogs/record_models.h"

#include <algorithm>
#include <array>
#include <map>

#include "store/call_cost_store.h"
#include "store/call_log_store.h"
#include "store/contact_store.h"

namespace {

QVariant Header(int section, Qt::Orientation orientation, int role, const auto& titles) {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      static_cast<size_t>(section) >= titles.size()) {
    return {};
  }
  return QString::fromLatin1(titles[static_cast<size_t>(section)]);
}

}  // namespace

ContactsModel::ContactsModel(std::filesystem::path folder, QObject* parent)
    : QAbstractTableModel(parent), folder_(std::move(folder)) {
  Reload();
}

void ContactsModel::Reload() {
  beginResetModel();
  contacts_ = LoadContacts(folder_);
  endResetModel();
}

int ContactsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(contacts_.size());
}

int ContactsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant ContactsModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  const contactEntry& contact = contacts_[static_cast<size_t>(index.row())];
  return QString::fromStdString(index.column() == 0 ? contact.name : contact.number);
}

QVariant ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static constexpr std::array<const char*, 2> kTitles = {"Name", "Number"};
  return Header(section, orientation, role, kTitles);
}

CallLogModel::CallLogModel(std::filesystem::path folder, QObject* parent)
    : QAbstractTableModel(parent), folder_(std::move(folder)) {
  Reload();
}

void CallLogModel::Reload() {
  beginResetModel();
  rows_.clear();
  const std::map<std::string, std::string> costs = LoadCallCosts(folder_);
  std::vector<CallLogEntry> records = LoadCallLog(folder_);
  std::reverse(records.begin(), records.end());
  for (CallLogEntry& record : records) {
    const auto cost = costs.find(CallCostKey(record));
    rows_.push_back({std::move(record), cost == costs.end() ? std::string() : cost->second});
  }
  endResetModel();
}

int CallLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CallLogModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant CallLogModel::data(const QModelIndex& index, int role) const {
  if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
      index.row() >= rowCount()) {
    return {};
  }
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (index.column()) {
    case 0:
      return QString::fromStdString(row.record.number);
    case 1:
      return QString::fromStdString(row.record.time);
    case 2:
      return QString::fromStdString(row.record.duration);
    default:
      return QString::fromStdString(row.cost);
  }
}

QVariant CallLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static constexpr std::array<const char*, 4> kTitles = {"Number", "Time", "Duration", "Cost"};
  return Header(section, orientation, role, kTitles);
}
