set(kyt_host_links kyt_host_system)
