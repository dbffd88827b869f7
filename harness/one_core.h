// Benchmarks that measure the work of one core run on one CPU: the calling
// thread, and every thread it makes while the scope lasts, is kept to one CPU
// of those it was allowed, and gets back exactly those when the scope ends. A
// run under taskset therefore stays on the CPUs it was given, before, during
// and after the benchmark.
#pragma once
#include <pthread.h>
#include <sched.h>

class OneCoreScope {
public:
    OneCoreScope() {
        CPU_ZERO(&allowed_);
        saved_ = pthread_getaffinity_np(pthread_self(), sizeof allowed_, &allowed_) == 0;
        if (!saved_) return;
        // The CPU the thread is on already, when it is one of those allowed:
        // moving costs a cold cache; else the first allowed.
        int cpu = sched_getcpu();
        if (cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed_)) {
            cpu = 0;
            while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed_)) ++cpu;
        }
        if (cpu >= CPU_SETSIZE) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    ~OneCoreScope() {
        if (saved_) pthread_setaffinity_np(pthread_self(), sizeof allowed_, &allowed_);
    }
    OneCoreScope(const OneCoreScope&) = delete;
    OneCoreScope& operator=(const OneCoreScope&) = delete;

private:
    cpu_set_t allowed_;
    bool saved_ = false;
};
