// The HTTP client's script class: scripts may make a client of their own (its worker is not
// started); the class has no methods and no fields.
#include "online/web/http_client.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_http_client_class;

namespace {

const LuaClassSpec kHttpClientSpec{.name = "HttpClient",
                                   .bound = &g_http_client_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<HttpClient>,
                                   .construct = lua_construct_default<HttpClient>,
                                   .destruct = lua_destruct<HttpClient>};
LUA_REGISTER_CLASS(kHttpClientSpec);

}  // namespace
