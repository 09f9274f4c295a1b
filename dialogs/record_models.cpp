#include "dialogs/record_models.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>

#include "store/call_cost_store.h"
#include "store/contact_store.h"
#include "store/data_folder.h"

namespace {

QVariant Header(int section, Qt::Orientation orientation, int role, const auto& titles) {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      static_cast<size_t>(section) >= titles.size()) {
    return {};
  }
  return QCoreApplication::translate("RecordModels", titles[static_cast<size_t>(section)]);
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps the reason of this reading and raises it when it is new.
template <typename Model>
void NoteRefusal(Model& model, std::string& kept, std::string now) {
  if (now == kept) return;
  kept = std::move(now);
  if (!kept.empty()) emit model.Refused(Text(kept));
}

}  // namespace

ContactsModel::ContactsModel(std::filesystem::path folder, QObject* parent)
    : QAbstractTableModel(parent), folder_(std::move(folder)) {
  Reload();
}

void ContactsModel::Reload() {
  beginResetModel();
  std::string refusal;
  contacts_ = LoadContacts(folder_, &refusal);
  endResetModel();
  NoteRefusal(*this, refusal_, std::move(refusal));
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
  static constexpr std::array<const char*, 2> kTitles = {
      QT_TRANSLATE_NOOP("RecordModels", "Name"), QT_TRANSLATE_NOOP("RecordModels", "Number")};
  return Header(section, orientation, role, kTitles);
}

CallLogModel::CallLogModel(std::filesystem::path folder, QObject* parent)
    : QAbstractTableModel(parent), folder_(std::move(folder)) {
  Reload();
}

void CallLogModel::Reload() {
  std::vector<int64_t> now;
  for (const char* name : {kCallLogFileName, kCallCostFileName}) {
    struct stat info {};
    if (stat((folder_ / name).c_str(), &info) != 0) {
      now.insert(now.end(), {-1, -1, -1, -1});
      continue;
    }
    now.insert(now.end(),
               {static_cast<int64_t>(info.st_dev), static_cast<int64_t>(info.st_ino),
                static_cast<int64_t>(info.st_size),
                static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec});
  }
  // A refusal is told again at each reading, as the file may have been mended.
  if (now == seen_ && refusal_.empty()) return;
  seen_ = std::move(now);
  beginResetModel();
  table_ = CallLogTable();  // the old table goes before the new one is read
  std::string costRefusal;
  std::string logRefusal;
  costs_ = LoadCallCosts(folder_, &costRefusal);
  table_ = CallLogTable::Read(folder_, &logRefusal);
  endResetModel();
  NoteRefusal(*this, refusal_, logRefusal.empty() ? std::move(costRefusal) : std::move(logRefusal));
}

CallLogEntry CallLogModel::Record(int row) const {
  return table_.Entry(FileIndex(row));
}

std::vector<std::string> CallLogModel::NewestNumbers(size_t most) const {
  return NewestDistinctNumbers(table_, most);
}

int CallLogModel::rowCount(const QModelIndex& parent) const {
  // A view counts rows in int: a log beyond that shows its newest INT_MAX records.
  constexpr size_t kMostRows = static_cast<size_t>(std::numeric_limits<int>::max());
  return parent.isValid() ? 0 : static_cast<int>(std::min(table_.Size(), kMostRows));
}

int CallLogModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 4;
}

QVariant CallLogModel::data(const QModelIndex& index, int role) const {
  if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
      index.row() >= rowCount()) {
    return {};
  }
  const size_t record = FileIndex(index.row());
  switch (index.column()) {
    case 0:
      return Text(table_.Number(record));
    case 1:
      return Text(table_.Time(record));
    case 2:
      return Text(table_.Duration(record));
    default: {
      if (costs_.empty()) return QString();
      const auto cost = costs_.find(CallCostKey(table_.Entry(record)));
      return cost == costs_.end() ? QString() : QString::fromStdString(cost->second);
    }
  }
}

QVariant CallLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static constexpr std::array<const char*, 4> kTitles = {
      QT_TRANSLATE_NOOP("RecordModels", "Number"), QT_TRANSLATE_NOOP("RecordModels", "Time"),
      QT_TRANSLATE_NOOP("RecordModels", "Duration"), QT_TRANSLATE_NOOP("RecordModels", "Cost")};
  return Header(section, orientation, role, kTitles);
}

RecentNumbersModel::RecentNumbersModel(const CallLogModel& calls, QObject* parent)
    : QAbstractListModel(parent), calls_(calls) {
  connect(&calls_, &QAbstractItemModel::modelReset, this, &RecentNumbersModel::Refill);
  Refill();
}

void RecentNumbersModel::Refill() {
  beginResetModel();
  numbers_ = calls_.NewestNumbers(kRecentNumbers);
  endResetModel();
}

int RecentNumbersModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(numbers_.size());
}

QVariant RecentNumbersModel::data(const QModelIndex& index, int role) const {
  if ((role != Qt::DisplayRole && role != Qt::EditRole) || !index.isValid() ||
      index.row() >= rowCount()) {
    return {};
  }
  return QString::fromStdString(numbers_[static_cast<size_t>(index.row())]);
}
