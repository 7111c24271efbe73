/*
 * Works out the local and public address of this host in stages. NetHost takes the local address
 * from its backend, then waits for a public address query, and after that, or at once when no
 * query could be opened, runs a PortMapper whose thread asks a UPnP gateway to forward the port.
 * Repeated calls to NetHost::update move it from stage to stage and record whether an address
 * changed.
 */
#include "online/net/net_host.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "host/net/sockets.h"
#include "host/net/upnp.h"
#include "script/binding/engine_services.h"
#include "script/binding/heap.h"

void NetBackend::fill_local_address(void* out_storage, uint16_t port) {
    NetAddress any;
    any.set_port(port);
    std::memcpy(out_storage, any.socket_address, kSocketStorageBytes);
}

// Reads up to the first character that isn't a digit and wraps at 16 bits: "65537" gives 1 and
// "-1" gives 65535. The text must not be null.
uint16_t parse_port_setting(const char* text) {
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    uint16_t value = 0;
    while (*text >= '0' && *text <= '9') value = static_cast<uint16_t>(value * 10 + (*text++ - '0'));
    return negative ? static_cast<uint16_t>(-value) : value;
}

// Strict, unlike parse_port_setting: one stray character or a value above 65535 rejects the whole
// text. *port is written only on success, so the caller's default survives a failure.
bool read_port_setting(const char* text, uint16_t* port) {
    if (!text || !*text) return false;
    uint32_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<uint32_t>(*c - '0');
        if (value > 65535) return false;
    }
    *port = static_cast<uint16_t>(value);
    return true;
}

PortMapper::PortMapper(uint16_t port) {
    // Written before the thread exists, because work reads it without the lock.
    std::snprintf(port_text_, sizeof port_text_, "%u", port);
    thread_ = host::thread_create(&PortMapper::run, this, kStackBytes, "port mapper");
    if (thread_) host::thread_resume(thread_);
}

PortMapper::~PortMapper() { stop(); }

// May be called twice, as update does by stopping and then deleting: the cleared thread_ makes the
// second call skip the join. The signal cuts a retry wait short, but a discovery under way is
// waited out.
void PortMapper::stop() {
    stop_.store(true);
    wake_.signal();
    if (thread_) {
        host::thread_join(thread_);
        host::thread_close(thread_);
        thread_ = nullptr;
    }
}

bool PortMapper::done() const {
    // work holds this lock while it writes its results, so once this returns true they are
    // complete and can be read without it.
    host::ScopedLock hold(lock_);
    return done_.load();
}

// A pass whose discovery needs memory the process cannot have (a script holding the address
// space) ends the mapping, reported: the session keeps its local address, as when no gateway
// answers.
void PortMapper::run(void* self) {
    try {
        static_cast<PortMapper*>(self)->work();
    } catch (const std::bad_alloc&) {
        engine_report_error("online session: no memory to map the port: the local address is kept");
    }
}

void PortMapper::work() {
    host::set_current_thread_priority(-2);
    while (!stop_.load() && !done_.load()) {
        host::UpnpDeviceList* devices = host::upnp_discover(2000);
        host::UpnpGateway gateway{};
        char lan[16] = {};
        if (devices && host::upnp_valid_gateway(devices, &gateway, lan) == host::kUpnpConnectedGateway) {
            char external[16] = {};
            char reserved[6] = {};
            // Both calls must return 0; otherwise nothing is stored and the loop tries again after
            // the wait.
            if (host::upnp_external_address(&gateway, external) == 0 &&
                host::upnp_add_port_mapping(&gateway, port_text_, port_text_, lan, "session datagrams", reserved) == 0) {
                host::ScopedLock hold(lock_);
                NetAddress::parse(local_address.socket_address, lan);
                NetAddress::parse(external_address.socket_address, external);
                // Ports above 32767 turn negative in the signed cast: 50000 becomes -15536, and
                // the cast to uint16_t in NetHost::update restores 50000.
                local_port = static_cast<int16_t>(parse_port_setting(port_text_));
                external_port = static_cast<int16_t>(parse_port_setting(reserved));
                done_.store(true);
            }
        }
        host::upnp_free_devices(devices);
        // Waits in steps of a second and tests both flags between them; after a success the loop
        // ends at once.
        for (int32_t s = 0; s < kRetrySeconds && !done_.load() && !stop_.load(); ++s) wake_.wait(1000);
    }
}

NetHost::NetHost(NetBackend* backend, const SettingsLookup* settings, bool use_alternate_port) : backend_(backend) {
    NameHandle* text = settings && settings->find ? settings->find(settings->store, NameArg(kNetPortSettingKey)) : nullptr;
    // A setting that names no port leaves the default (the online service reports it at boot).
    port_ = use_alternate_port ? kAlternateNetPort : kDefaultNetPort;
    if (text) read_port_setting(text->c_str(), &port_);
    backend_->fill_local_address(local_.socket_address, port_);
    // The public address starts as a copy of the local one and stays so until a query or a mapping
    // supplies something better.
    public_ = local_;
    reply_ = static_cast<char*>(engine_heap().allocate(kPublicAddressReplyBytes));
    if (reply_) {
        reply_[0] = '\0';
        query_ = backend_->open_public_address_query(reply_, kPublicAddressReplyBytes);
    }
    // Reached with no query open, whether the buffer or the query itself was refused, so the
    // mapping starts without waiting for an update.
    if (!query_) {
        engine_heap().free(reply_);
        reply_ = nullptr;
        mapper_ = new PortMapper(port_);
    }
}

NetHost::~NetHost() {
    // The query goes first because it was given reply_ to write its answer into. Deleting the
    // mapper joins its thread.
    if (query_) backend_->close_query(query_);
    engine_heap().free(reply_);
    delete mapper_;
}

void NetHost::update() {
    if (query_) {
        if (!query_->finished()) return;
        if (query_->succeeded()) {
            // parse reads up to a terminator, so one is forced in case the reply filled the
            // buffer.
            reply_[kPublicAddressReplyBytes - 1] = '\0';
            NetAddress parsed;
            if (NetAddress::parse(parsed.socket_address, reply_)) {
                // A port in the reply is replaced by our own; an external port comes only from the
                // mapper. parse has just set family 2, so the port bytes are valid.
                parsed.set_port(port_);
                if (!NetAddress::equals(parsed.socket_address, public_.socket_address)) address_changed_ = 1;
                public_ = parsed;
            }
        }
        backend_->close_query(query_);
        query_ = nullptr;
        engine_heap().free(reply_);
        reply_ = nullptr;
        // The mapping is taken from the next update on, so the queried public address is seen
        // for one update at least, whichever thread finishes first.
        mapper_ = new PortMapper(port_);
        return;
    }
    if (mapper_ && mapper_->done()) {
        const NetAddress local_before = local_, public_before = public_;
        // Only the mapper's ports are taken over, not the addresses it parsed. Other families keep
        // other data in these bytes and are left alone.
        if (local_.family() == 2) local_.set_port(static_cast<uint16_t>(mapper_->local_port));
        if (public_.family() == 2) public_.set_port(static_cast<uint16_t>(mapper_->external_port));
        if (!NetAddress::equals(local_.socket_address, local_before.socket_address) ||
            !NetAddress::equals(public_.socket_address, public_before.socket_address))
            address_changed_ = 1;
        mapper_->stop();
        delete mapper_;
        mapper_ = nullptr;
        // Reached only after a successful mapping, since done_ is set nowhere else: with no
        // gateway answering, update never gets here.
        ready_ = 1;
    }
}
