/* modbus-test-server: a Modbus slave for the tests, answering with libmodbus's own replies.
 *
 *   modbus-test-server --tcp PORT [--port-file F] | --rtu DEVICE [--baud B] [--unit N] [--size N]
 *                      [--hr 0=1234,1=0x41AD,...] [--ir ...] [--coil 3=1,...] [--di ...]
 *
 * --tcp 0 listens on a port the system picks; --port-file then names a file that receives the
 * port listened on, written whole once the socket listens.  *
 * Each area holds --size items from address 0 (default 1000), so reads beyond answer with the
 * illegal-data-address exception. Over TCP any number of clients are served at once; over RTU
 * only requests for --unit (default 1) are answered. Every request is logged on standard
 * output as "FC ADDRESS QUANTITY" (function code in hex, then decimal), flushed at once, so
 * tests can see how a master groups its reads. Ends on SIGTERM or SIGINT. */
#include <arpa/inet.h>
#include <errno.h>
#include <modbus.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

static volatile sig_atomic_t stopping = 0;

static void on_signal(int sig) {
  (void)sig;
  stopping = 1;
}

static int usage(void) {
  fprintf(stderr,
          "usage: modbus-test-server --tcp PORT [--port-file F] | --rtu DEVICE [--baud B] [--unit N] [--size N]\n"
          "                          [--hr A=V,...] [--ir A=V,...] [--coil A=V,...] [--di A=V,...]\n");
  return 2;
}

/* "0=1234,1=0x41AD": address=value pairs, values in decimal or 0x hex. */
static int fill_registers(const char* spec, uint16_t* regs, int size) {
  char* copy = strdup(spec);
  for (char* item = strtok(copy, ","); item; item = strtok(NULL, ",")) {
    char* eq = strchr(item, '=');
    if (!eq) return free(copy), -1;
    *eq = 0;
    const long address = strtol(item, NULL, 10);
    const long value = strtol(eq + 1, NULL, 0);
    if (address < 0 || address >= size) return free(copy), -1;
    regs[address] = (uint16_t)value;
  }
  free(copy);
  return 0;
}

static int fill_bits(const char* spec, uint8_t* bits, int size) {
  uint16_t* regs = calloc((size_t)size, sizeof *regs);
  const int r = fill_registers(spec, regs, size);
  for (int i = 0; i < size; ++i) bits[i] = regs[i] ? 1 : 0;
  free(regs);
  return r;
}

static void log_request(modbus_t* ctx, const uint8_t* req) {
  const int at = modbus_get_header_length(ctx);
  printf("%02X %u %u\n", req[at], (unsigned)(req[at + 1] << 8 | req[at + 2]),
         (unsigned)(req[at + 3] << 8 | req[at + 4]));
  fflush(stdout);
}

/* One request of the client whose socket `ctx` holds; -1 when the client went away. */
static int serve_one(modbus_t* ctx, modbus_mapping_t* map) {
  uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
  const int n = modbus_receive(ctx, req);
  if (n > 0) {
    log_request(ctx, req);
    modbus_reply(ctx, req, n, map);
  }
  return n;
}

/* Writes the port `server` listens on into `path` through a temporary file, so a reader never
 * sees half a number. */
static int write_port_file(const char* path, int server) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  if (getsockname(server, (struct sockaddr*)&a, &len) != 0) return -1;
  char temp[4096];
  if (snprintf(temp, sizeof temp, "%s.tmp", path) >= (int)sizeof temp) return -1;
  FILE* f = fopen(temp, "w");
  if (!f) return -1;
  const int wrote = fprintf(f, "%u\n", (unsigned)ntohs(a.sin_port));
  if (fclose(f) != 0 || wrote < 0) return -1;
  return rename(temp, path);
}

static int run_tcp(int port, const char* port_file, modbus_mapping_t* map) {
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
  const int server = modbus_tcp_listen(ctx, 16);
  if (server < 0) {
    fprintf(stderr, "modbus-test-server: listen on %d: %s\n", port, modbus_strerror(errno));
    return 1;
  }
  if (port_file && write_port_file(port_file, server) != 0) {
    fprintf(stderr, "modbus-test-server: write %s: %s\n", port_file, strerror(errno));
    return 1;
  }
  fd_set all;
  FD_ZERO(&all);
  FD_SET(server, &all);
  int top = server;
  while (!stopping) {
    fd_set ready = all;
    struct timeval tick = {0, 200000};
    if (select(top + 1, &ready, NULL, NULL, &tick) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int fd = 0; fd <= top; ++fd) {
      if (!FD_ISSET(fd, &ready)) continue;
      if (fd == server) {
        int listening = server;
        const int client = modbus_tcp_accept(ctx, &listening);
        if (client >= 0) {
          FD_SET(client, &all);
          if (client > top) top = client;
        }
        continue;
      }
      modbus_set_socket(ctx, fd);
      if (serve_one(ctx, map) < 0) {
        close(fd);
        FD_CLR(fd, &all);
      }
    }
  }
  close(server);
  modbus_free(ctx);
  return 0;
}

static int run_rtu(const char* device, int baud, int unit, modbus_mapping_t* map) {
  modbus_t* ctx = modbus_new_rtu(device, baud, 'N', 8, 1);
  if (!ctx || modbus_set_slave(ctx, unit) != 0 || modbus_connect(ctx) != 0) {
    fprintf(stderr, "modbus-test-server: open %s: %s\n", device, modbus_strerror(errno));
    return 1;
  }
  /* Wake now and then to see SIGTERM; a quiet line is no error. */
  modbus_set_indication_timeout(ctx, 0, 200000);
  while (!stopping) {
    const int n = serve_one(ctx, map);
    if (n < 0 && errno != ETIMEDOUT && errno != EMBBADCRC && errno != EINTR) modbus_flush(ctx);
  }
  modbus_close(ctx);
  modbus_free(ctx);
  return 0;
}

int main(int argc, char** argv) {
  int tcp_port = -1, baud = 9600, unit = 1, size = 1000;
  const char* device = NULL;
  const char* port_file = NULL;
  const char *hr = NULL, *ir = NULL, *coil = NULL, *di = NULL;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (!strcmp(a, "--tcp")) tcp_port = atoi(v);
    else if (!strcmp(a, "--rtu")) device = v;
    else if (!strcmp(a, "--port-file")) port_file = v;
    else if (!strcmp(a, "--baud")) baud = atoi(v);
    else if (!strcmp(a, "--unit")) unit = atoi(v);
    else if (!strcmp(a, "--size")) size = atoi(v);
    else if (!strcmp(a, "--hr")) hr = v;
    else if (!strcmp(a, "--ir")) ir = v;
    else if (!strcmp(a, "--coil")) coil = v;
    else if (!strcmp(a, "--di")) di = v;
    else return usage();
  }
  if ((tcp_port < 0) == (device == NULL) || size < 1 || size > 65536) return usage();
  modbus_mapping_t* map = modbus_mapping_new(size, size, size, size);
  if ((hr && fill_registers(hr, map->tab_registers, size)) ||
      (ir && fill_registers(ir, map->tab_input_registers, size)) ||
      (coil && fill_bits(coil, map->tab_bits, size)) ||
      (di && fill_bits(di, map->tab_input_bits, size)))
    return usage();
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, NULL);
  sigaction(SIGINT, &sa, NULL);
  const int status = device ? run_rtu(device, baud, unit, map) : run_tcp(tcp_port, port_file, map);
  modbus_mapping_free(map);
  return status;
}
