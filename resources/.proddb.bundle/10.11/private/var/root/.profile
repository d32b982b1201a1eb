# Shell start-up of the super-user on a 10.11 bootable volume.
export PATH=/usr/bin:/bin:/usr/sbin:/sbin
