# The shell settings of the super-user on a bootable volume built by Mendora.
PATH=/usr/bin:/bin:/usr/sbin:/sbin
export PATH
