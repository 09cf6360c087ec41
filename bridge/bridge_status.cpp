// Names of the bridge status codes.
#include "bridge/bridge_status.h"

namespace {

// Turns a bridge status code into the spelling of its constant. A macro builds a constant table of
// code and name pairs, and the lookup scans it from the top.
struct StatusName {
    int code;
    const char *name;
};

// The # operator takes the argument as written, before any macro expansion, so NAME(E_NO_ERR)
// pairs the code's value with the text E_NO_ERR.
#define NAME(c) \
    { c, #c }
const StatusName Names[] = {
    NAME(E_NO_ERR),
    NAME(E_ERR_UNKOWN_ERROR),
    NAME(E_ERR_CMD_FAILED),
    NAME(E_ERR_INVALID_HANDLE),
    NAME(E_ERR_INVALID_PARAMETER),
    NAME(E_ERR_INVALID_PASS),
    NAME(E_ERR_PASSWORD_LIMIT_REACHED),
    NAME(E_ERR_FLASH_WRITE_PROTECTED),
    NAME(E_ERR_NULL),
    NAME(E_ERR_DESTINATION_TOO_SMALL),
    NAME(E_ERR_INPUT_TOO_LARGE),
    NAME(E_ERR_FLASH_WRITE_FAILED),
    NAME(E_ERR_MALLOC),
    NAME(E_ERR_NO_SUCH_INDEX),
    NAME(E_ERR_DEVICE_NOT_FOUND),
    NAME(E_ERR_INTERNAL_BUFFER_TOO_SMALL),
    NAME(E_ERR_OPEN_DEVICE_ERROR),
    NAME(E_ERR_CONNECTION_ALREADY_OPENED),
    NAME(E_ERR_CLOSE_FAILED),
    NAME(E_ERR_RAW_TX_TOO_LARGE),
    NAME(E_ERR_RAW_TX_COPYFAILED),
    NAME(E_ERR_RAW_RX_COPYFAILED),
    NAME(E_ERR_INVALID_SPEED),
    NAME(E_ERR_SPEED_NOT_SET),
    NAME(E_ERR_INVALID_BYTE_NUMBER),
    NAME(E_ERR_INVALID_ADDRESS),
    NAME(E_ERR_I2C_BUSY),
    NAME(E_ERR_I2C_READ_ERROR),
    NAME(E_ERR_ADDRESS_NACK),
    NAME(E_ERR_TIMEOUT),
    NAME(E_ERR_TOO_MANY_RX_BYTES),
    NAME(E_ERR_COPY_RX_DATA_FAILED),
    NAME(E_ERR_NO_EFFECT),
    NAME(E_ERR_COPY_TX_DATA_FAILED),
    NAME(E_ERR_INVALID_PEC),
    NAME(E_ERR_BLOCK_SIZE_MISMATCH),
};
#undef NAME

}  // namespace

const char *BridgeStatusName(int code) {
    // The first match wins: if two constants shared a value, only the earlier row's name would
    // come back.
    for (const StatusName &n : Names)
        if (n.code == code)
            return n.name;
    // A code without a row ends here, so the result is never null; callers get a string literal
    // and must not free it.
    return "Unknow Error Code";
}
