/*
 * Builds the identity JSON from an install id and a MacHardware. Each hardware field is added only
 * when present, and the kind is written as its raw code, for example "mac_mini".
 */
#include "TarvoCore/Operator/Readiness/MacIdentityWire.h"

namespace tarvo {

Json MacIdentityWire::fields(std::string_view installId, const MacHardware& hardware) {
    Json object = Json::object();
    object["installId"] = installId;
    if (hardware.hardwareModel) object["hardwareModel"] = *hardware.hardwareModel;
    if (hardware.modelName) object["modelName"] = *hardware.modelName;
    if (hardware.kind) object["kind"] = hardware.kind->rawValue();
    return object;
}

} // namespace tarvo
