/*
 * Forwards person and face record queries and edits to the recognizer wrapper, converting between
 * its PersonInfo and FaceInfo records and the Selvo objects through RecognizerRecords. The
 * remembered person ids, the current person info and the recognize observer are read and written
 * under objectMutex_, while recognizer calls run inside syncOnQueue or withRecognizer.
 * getPersonInfoByPersonID fills m_current_person_info, and the three GetRecgnized getters return
 * it, so it must run for a person before those getters reflect that person.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "ISelvoServiceManage.h"
#include "OrlithLog.h"
#include "RecognizerRecords.h"

// The framework facade's person and face recognition: the recogniser's records. The recogniser
// lives on the processing queue, so each call waits for that queue.

namespace orlith {

using namespace selvo;

// Replaces any previous observer under objectMutex_.
void ISelvoServiceManage::addRecognizeObservable(RecognizeObserver observer) {
  std::lock_guard lock(objectMutex_);
  studio_recognize_callback = std::move(observer);
}

void ISelvoServiceManage::setRecognizeCallback() {}

void ISelvoServiceManage::getPersonInfo(int personId, SelvoPersonInfo& info) {
  syncOnQueue([&] {
    PersonInfo record;
    // When the facade is not set up or has no wrapper, info is left as the caller passed it.
    if (!setUp_ || !recognizer_wapper_inst) return;
    // The wrapper's return value is ignored here: whatever the record holds after the call is
    // converted and written into info, even if the lookup failed.
    recognizer_wapper_inst->GetPersonInfo(personId, &record);
    info = RecognizerRecords::toObject(record);
  });
}

void ISelvoServiceManage::getFaceInfo(int faceId, SelvoFaceInfo& info) {
  syncOnQueue([&] {
    FaceInfo record;
    if (!setUp_ || !recognizer_wapper_inst) return;
    recognizer_wapper_inst->GetFaceInfo(faceId, &record);
    info = RecognizerRecords::toObject(record);
  });
}

void ISelvoServiceManage::getAllPersonInfosCount(int& count) {
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) { r.GetPersonCount(&count); });
}

void ISelvoServiceManage::getAllPersonInfosContent(std::vector<SelvoPersonInfo>& out) {
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) { RecognizerRecords::appendPersons(r, out); });
}

void ISelvoServiceManage::GetAllFaceInfosContentByPerson(std::vector<SelvoFaceInfo>& out,
                                                         short personId) {
  withRecognizer(
      [&](ISELVO_FACE_RECOGNIZER& r) { RecognizerRecords::appendFaces(r, personId, out); });
}

void ISelvoServiceManage::updatePersonInfo(int personId, const SelvoPersonInfo& info) {
  // Without a rect manager the recognizer is not touched at all, so the record is not updated
  // either.
  auto rm = rectManager();
  if (!rm) return;
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) {
    PersonInfo record;
    // Only a successful update is pushed to the boxes showing that person, which keeps the
    // on-screen labels in step with the recognizer.
    if (RecognizerRecords::update(r, personId, info, record)) {
      rm->SetPersonInfoByPersonid(&record, personId);
    }
  });
}

void ISelvoServiceManage::deletePerson(int personId) {
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) { r.DeletePerson(personId); });
}

void ISelvoServiceManage::deleteFace(int faceId) {
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) { r.DeleteFace(faceId); });
}

void ISelvoServiceManage::removeUnnamedPerson() {
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) { r.RemoveUnnamedPerson(); });
}

// Returns false when the facade is not set up or has no wrapper, as well as when the wrapper
// refuses the change.
bool ISelvoServiceManage::ChangePersonThumbnailFace(short personId, short thumbnailFaceId) {
  bool ok = false;
  syncOnQueue([&] {
    if (setUp_ && recognizer_wapper_inst) {
      ok = recognizer_wapper_inst->ChangePersonThumbnailFace(personId, thumbnailFaceId);
    }
  });
  return ok;
}

// The id must already be in m_all_person_id, which getPersonInfoByPersonID adds to. An unknown id
// logs a warning and yields an empty string without reaching the recognizer. The lock is released
// before the queue call, so objectMutex_ is not held while waiting on the queue.
std::string ISelvoServiceManage::GetFaceImgPathByPersonID(int personId) {
  bool known;
  {
    std::lock_guard lock(objectMutex_);
    known = std::find(m_all_person_id.begin(), m_all_person_id.end(), personId) !=
            m_all_person_id.end();
  }
  if (!known) {
    ORLITH_LOG_WARNING("GetFaceImgPathByFaceID person_id: " + std::to_string(personId) +
                       " invalid");
    return {};
  }
  std::string path;
  withRecognizer(
      [&](ISELVO_FACE_RECOGNIZER& r) { path = RecognizerRecords::thumbnailPath(r, personId); });
  return path;
}

// The lookup runs on the queue, and its result is stored under objectMutex_ afterwards.
// m_current_person_info is overwritten only on a successful lookup. Returns true if the id was
// already remembered, or if the lookup returned a record with the same person_id, which is then
// remembered. Example: id 7 not listed, lookup succeeds with person_id 7: it is pushed and true is
// returned. If the lookup fails, false is returned and the current info stays.
bool ISelvoServiceManage::getPersonInfoByPersonID(int personId) {
  PersonInfo record;
  bool got = false;
  syncOnQueue([&] {
    if (setUp_ && recognizer_wapper_inst) {
      got = recognizer_wapper_inst->GetPersonInfo(personId, &record);
    }
  });
  std::lock_guard lock(objectMutex_);
  if (got) m_current_person_info = record;
  bool listed =
      std::find(m_all_person_id.begin(), m_all_person_id.end(), personId) != m_all_person_id.end();
  if (listed) return true;
  if (got && record.person_id == personId) {
    m_all_person_id.push_back(personId);
    return true;
  }
  return false;
}

void ISelvoServiceManage::mergePerson(short personId, short targetPersonId) {
  withRecognizer([&](ISELVO_FACE_RECOGNIZER& r) { r.MergePerson(personId, targetPersonId); });
}

// Returns the name of the person last loaded by getPersonInfoByPersonID; the company and title
// getters read the same cached record.
std::string ISelvoServiceManage::GetRecgnizedPersonName() {
  std::lock_guard lock(objectMutex_);
  return m_current_person_info.name;
}

std::string ISelvoServiceManage::GetRecgnizedPersonCompany() {
  std::lock_guard lock(objectMutex_);
  return m_current_person_info.company;
}

std::string ISelvoServiceManage::GetRecgnizedPersonTitle() {
  std::lock_guard lock(objectMutex_);
  return m_current_person_info.title;
}

}  // namespace orlith
