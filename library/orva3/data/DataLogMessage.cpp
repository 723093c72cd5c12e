/*
 * Stores one catalogue message as given, except for the action, which is checked on its way in.
 */
#include "orva3/data/DataLogMessage.h"

#include <utility>

#include "orva3/UtilityLog.h"

namespace orva3::data {

DataLogMessage::DataLogMessage()
{
    clear();
}

DataLogMessage::~DataLogMessage() {}

void DataLogMessage::clear()
{
    code_ = 0;
    logging_ = 0;
    contents_.clear();
    restore_.clear();
    action_ = 0;
}

void DataLogMessage::setCode(int code) { code_ = code; }
int DataLogMessage::getCode() const { return code_; }
void DataLogMessage::setLogging(int logging) { logging_ = logging; }
int DataLogMessage::getLogging() const { return logging_; }
void DataLogMessage::setContents(std::string contents) { contents_ = std::move(contents); }
std::string DataLogMessage::getContents() const { return contents_; }
void DataLogMessage::setRestore(std::string restore) { restore_ = std::move(restore); }
std::string DataLogMessage::getRestore() const { return restore_; }
int DataLogMessage::getAction() const { return action_; }

void DataLogMessage::setAction(int action)
{
    // Keeps action_ within the known actions, so readers need no check of their own: 7 is stored
    // as 0.
    action_ = UtilityLog::isAction(action) ? action : 0;
}

void DataLogMessage::setActionName(std::string name)
{
    // Going through setAction puts the number found for the name under the same check.
    setAction(UtilityLog::toAction(name));
}

}  // namespace orva3::data
